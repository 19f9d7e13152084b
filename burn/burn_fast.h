#pragma once

#include "burn/burn.h"
#include "display/code_path.h"
#include "display/machine.h"

namespace burn {

// The same frame as BurnEffect::draw_frame along a fast path: h1 - h2 splits into a part that
// depends on the block column and one that depends on the block row, so a block row is a run of
// 16-bit lanes side by side.
bool draw_frame_fast(BurnEffect& effect, vga::Machine& machine, const FoldTables& tables,
                     vga::CodePath code_path);

} // namespace burn
