#pragma once

#include "display/code_path.h"
#include "display/machine.h"
#include "intro/sort_wipe.h"

namespace intro {

// The same pass as SortWipe::draw_pass along a fast path: the compare-exchange of every pair
// becomes the minimum and maximum of the even and odd bytes of each 16-bit lane.
bool draw_pass_fast(SortWipe& wipe, vga::Machine& machine, vga::CodePath code_path);

} // namespace intro
