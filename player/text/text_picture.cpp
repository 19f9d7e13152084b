#include "player/text/text_picture.h"

#include <algorithm>
#include <array>

namespace player {

namespace {

// The character box inside the 9-dot cell; the ninth column is the adapter's, not the font's.
constexpr int glyph_box_width = 8;
// Mode 03h's cursor covers scan lines 13 and 14 of the cell.
constexpr int cursor_first_line = 13;
constexpr int cursor_last_line = 14;
// VGA repeats the eighth dot into the ninth only for the line-drawing characters.
constexpr int line_graphics_first = 0xC0;
constexpr int line_graphics_last = 0xDF;
// The cursor is lit for 8 refreshes, then dark for 8.
constexpr int64_t cursor_half_period = 8;

// Each character's 16 scan lines, bit 8 - x set when dot x of the 9-dot cell is lit.
using CellDots = std::array<std::array<uint16_t, text_cell_height>, 256>;

// A font of another size is drawn into the 8 x 16 box: dot (x, y) is lit when any font pixel
// of its share of the glyph is, which is nearest-neighbour sampling for a smaller font and keeps
// every thin stroke of a larger one.
bool box_dot(const Font& font, int glyph, int x, int y) {
    const int left = x * font.width / glyph_box_width;
    const int right = std::max(left + 1, (x + 1) * font.width / glyph_box_width);
    const int top = y * font.height / text_cell_height;
    const int bottom = std::max(top + 1, (y + 1) * font.height / text_cell_height);
    for (int font_y = top; font_y < bottom; ++font_y) {
        for (int font_x = left; font_x < right; ++font_x)
            if (font.pixel(glyph, font_x, font_y)) return true;
    }
    return false;
}

CellDots cell_dots(const Font& font) {
    CellDots dots{};
    for (int character = 0; character < 256; ++character) {
        const bool line_graphics =
            character >= line_graphics_first && character <= line_graphics_last;
        for (int y = 0; y < text_cell_height; ++y) {
            uint16_t line = 0;
            for (int x = 0; x < glyph_box_width; ++x)
                if (box_dot(font, character, x, y)) line |= static_cast<uint16_t>(1 << (8 - x));
            if (line_graphics && (line & 1 << 1) != 0) line |= 1;
            dots[static_cast<std::size_t>(character)][static_cast<std::size_t>(y)] = line;
        }
    }
    return dots;
}

std::array<Rgb, 16> text_colours() {
    std::array<Rgb, 16> colours{};
    for (int i = 0; i < 16; ++i)
        colours[static_cast<std::size_t>(i)] = to_rgb(vga::standard_colour(i));
    return colours;
}

} // namespace

bool cursor_lit(int64_t refresh_count) {
    return ((refresh_count / cursor_half_period) & 1) == 0;
}

RgbImage text_picture(const vga::Machine& machine, const Font& font, bool cursor_visible) {
    const CellDots dots = cell_dots(font);
    const std::array<Rgb, 16> colours = text_colours();
    RgbImage image{text_picture_width, text_picture_height,
                   std::vector<uint8_t>(3 * std::size_t{text_picture_width} *
                                        std::size_t{text_picture_height})};
    for (int row = 0; row < vga::text_rows; ++row) {
        for (int column = 0; column < vga::text_columns; ++column) {
            const uint8_t attribute = machine.text_attribute(row, column);
            // Bit 7 is VGA's blink bit, not a bright background; blinking text is drawn lit.
            const Rgb& foreground = colours[attribute & 0x0F];
            const Rgb& background = colours[(attribute >> 4) & 0x07];
            const bool has_cursor =
                cursor_visible && row == machine.cursor_row && column == machine.cursor_column;
            const auto& glyph = dots[machine.text_character(row, column)];
            for (int y = 0; y < text_cell_height; ++y) {
                const bool cursor_line =
                    has_cursor && y >= cursor_first_line && y <= cursor_last_line;
                const uint16_t line = glyph[static_cast<std::size_t>(y)];
                uint8_t* pixel = image.pixels.data() +
                                 3 * (static_cast<std::size_t>(row * text_cell_height + y) *
                                          std::size_t{text_picture_width} +
                                      static_cast<std::size_t>(column * text_cell_width));
                for (int x = 0; x < text_cell_width; ++x, pixel += 3) {
                    const bool lit = cursor_line || ((line >> (8 - x)) & 1) != 0;
                    const Rgb& colour = lit ? foreground : background;
                    pixel[0] = colour[0];
                    pixel[1] = colour[1];
                    pixel[2] = colour[2];
                }
            }
        }
    }
    return image;
}

} // namespace player
