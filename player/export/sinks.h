#pragma once

#include "player/export/job.h"

namespace player {

// Each writes the whole job or throws ExportError / ExportInterrupted / ReaderGone.
void export_png_sequence(const ExportJob& job);
void export_gif(const ExportJob& job);
void export_raw(const ExportJob& job);
void export_video(const ExportJob& job);

} // namespace player
