#pragma once

#include "display/machine.h"
#include "player/session/picture.h"
#include "player/text/psf_font.h"

#include <cstdint>

namespace player {

// Mode 03h as a monitor shows it: 80 x 25 cells of 9 x 16 dots.
constexpr int text_cell_width = 9;
constexpr int text_cell_height = 16;
constexpr int text_picture_width = vga::text_columns * text_cell_width; // 720
constexpr int text_picture_height = vga::text_rows * text_cell_height;  // 400

// Whether the blinking cursor is lit at a given count of 70 Hz text-mode refreshes.
bool cursor_lit(int64_t refresh_count);

// The text screen drawn with the font in the sixteen standard text colours. A glyph of any size
// is fitted to the 8 x 16 character box; attribute bit 7 is VGA's blink bit, drawn in its lit
// phase (the background takes bits 4 to 6 only).
RgbImage text_picture(const vga::Machine& machine, const Font& font, bool cursor_visible);

} // namespace player
