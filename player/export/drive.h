#pragma once

#include "player/export/frame_sink.h"
#include "player/session/demo.h"
#include "player/session/selection.h"

namespace player {

// Computes the selection of the program on `code_path` and hands it to the sink in the order
// FrameSink describes. Between boundaries it acts on a stop signal noted by StopSignals (throws
// Interrupted) and, with show_progress, keeps a progress bar on standard error where that is a
// terminal.
void feed_sink(const Demo& demo, vga::CodePath code_path, const FrameSelection& selection,
               FrameSink& sink, bool show_progress);

} // namespace player
