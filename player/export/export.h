#pragma once

#include "player/export/job.h"
#include "player/options.h"
#include "player/session/demo.h"

namespace player {

// Works out the job from the options; throws Failure for an export that cannot be made
// (usage_status for one the command line asks wrongly, failure_status for a font that fails).
ExportJob make_job(const Demo& demo, const Options& options);

// Writes the selected boundaries to options.export_target; returns the exit status.
int export_frames(const Demo& demo, const Options& options);

} // namespace player
