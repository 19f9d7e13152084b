#pragma once

#include "display/code_path.h"
#include "player/picture/crt.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace player {

// The steps of CrtPainter's rows with SIMD, writing the same values as the plain loops; each
// returns false where this processor, code path or table has none, and then writes nothing.
// Each works on a part of a row: picture columns [column_begin, column_end) down, output
// columns [x_begin, x_end) across.

// Down: output row y's light at each picture column, four 16-bit values a pixel (red, green,
// blue, 0). `levels` holds each palette entry's intensities, red in the low byte.
bool crt_row_down_fast(const CrtTables& tables, int y, const IndexedPicture& picture,
                       const std::array<uint32_t, 256>& levels, uint16_t* light, int column_begin,
                       int column_end, vga::CodePath code_path);

// Across: each output pixel's light from its picture columns, masked and encoded into `out`,
// which points at output column 0.
template <class Pixel>
bool crt_row_across_fast(const CrtTables& tables, const uint16_t* light, uint8_t* out, int x_begin,
                         int x_end, vga::CodePath code_path);

CrtWideTables crt_wide_tables(const CrtTables& tables);

// Light it needs, in 16-bit values: three planes of the picture's width and a register beyond.
int crt_wide_light_size(int picture_width);

// Colours it needs for a picture of `pixels`: the wide row reads past the last.
std::size_t crt_wide_colours_size(std::size_t pixels);

// Both steps at once with AVX-512, output columns [x_begin, x_end) of row y, from picture
// columns [column_begin, column_end) of `colours`: each picture pixel's intensities, red in
// the low byte, row by row, crt_wide_colours_size of them.
template <class Pixel>
bool crt_row_wide(const CrtTables& tables, const CrtWideTables& wide, int y,
                  const uint32_t* colours, uint16_t* light, uint8_t* out, int column_begin,
                  int column_end, int x_begin, int x_end, vga::CodePath code_path);

} // namespace player
