#pragma once

#include "display/code_path.h"
#include "player/picture/crt.h"

#include <array>
#include <cstdint>

namespace player {

// The two steps of CrtPainter::draw with SIMD, writing the same values as the plain loops;
// each returns false where this processor, code path or table has none, and then writes
// nothing.

// Down: output row y's light at each picture column, four 16-bit values a pixel (red, green,
// blue, 0). `levels` holds each palette entry's intensities, red in the low byte.
bool crt_row_down_fast(const CrtTables& tables, int y, const IndexedPicture& picture,
                       const std::array<uint32_t, 256>& levels, uint16_t* light,
                       vga::CodePath code_path);

// Across: each output pixel's light from its picture columns, masked and encoded into `out`.
template <class Pixel>
bool crt_row_across_fast(const CrtTables& tables, const uint16_t* light, uint8_t* out,
                         vga::CodePath code_path);

} // namespace player
