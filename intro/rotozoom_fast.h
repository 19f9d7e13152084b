#pragma once

#include "display/code_path.h"
#include "display/machine.h"
#include "intro/rotozoom.h"

namespace intro {

// The same frame as Rotozoom::draw_frame along a fast path: each pixel's sample point comes
// straight from its row and column, so any number of pixels are computed side by side.
bool draw_frame_fast(Rotozoom& rotozoom, vga::Machine& machine, vga::CodePath code_path);

} // namespace intro
