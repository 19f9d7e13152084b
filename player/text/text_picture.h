#pragma once

#include "display/machine.h"
#include "player/picture/picture.h"
#include "player/text/psf_font.h"

#include <array>
#include <cstdint>

namespace player {

// Mode 03h as a monitor shows it: 80 x 25 cells of 9 x 16 dots.
constexpr int text_cell_width = 9;
constexpr int text_cell_height = 16;
constexpr int text_picture_width = vga::text_columns * text_cell_width; // 720
constexpr int text_picture_height = vga::text_rows * text_cell_height;  // 400

// Whether the blinking cursor is lit at a given count of 70 Hz text-mode refreshes.
bool cursor_lit(int64_t refresh_count);
// The first refresh after `refresh_count` at which the cursor changes.
int64_t next_blink(int64_t refresh_count);

// Draws text screens with one font. The font's 256 character cells are made once, when the
// painter is made. A glyph of any size is fitted to the 8 x 16 character box.
class TextPainter {
  public:
    explicit TextPainter(const Font& font);

    // The text screen as a 720 x 400 picture in the sixteen standard text colours (palette
    // entries 0 to 15, the rest black), the cursor lit or not. Attribute bit 7 is VGA's blink
    // bit, drawn in its lit phase: the background takes bits 4 to 6 only.
    IndexedImage paint(const vga::Machine& machine, bool cursor_visible) const;

    // Scan line `line` of a character's cell, bit 8 - x set when dot x of the 9 is lit.
    uint16_t glyph_line(uint8_t character, int line) const {
        return cells_[character][static_cast<std::size_t>(line)];
    }

  private:
    // Each character's 16 scan lines, bit 8 - x set when dot x of the 9-dot cell is lit.
    std::array<std::array<uint16_t, text_cell_height>, 256> cells_{};
};

} // namespace player
