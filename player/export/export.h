#pragma once

#include "player/app/options.h"
#include "player/session/demo.h"

namespace player {

// Writes the selected boundaries to options.export_target; returns the exit status.
int export_frames(const Demo& demo, const Options& options);

} // namespace player
