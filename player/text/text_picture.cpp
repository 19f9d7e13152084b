#include "player/text/text_picture.h"

#include <algorithm>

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
constexpr int text_colour_count = 16;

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

vga::Palette text_palette() {
    vga::Palette palette{};
    for (int i = 0; i < text_colour_count; ++i)
        palette[static_cast<std::size_t>(i)] = vga::standard_colour(i);
    return palette;
}

} // namespace

bool cursor_lit(int64_t refresh_count) {
    return ((refresh_count / cursor_half_period) & 1) == 0;
}

int64_t next_blink(int64_t refresh_count) {
    return (refresh_count / cursor_half_period + 1) * cursor_half_period;
}

TextPainter::TextPainter(const Font& font) {
    for (int character = 0; character < 256; ++character) {
        const bool line_graphics =
            character >= line_graphics_first && character <= line_graphics_last;
        for (int y = 0; y < text_cell_height; ++y) {
            uint16_t line = 0;
            for (int x = 0; x < glyph_box_width; ++x)
                if (box_dot(font, character, x, y)) line |= static_cast<uint16_t>(1 << (8 - x));
            if (line_graphics && (line & 1 << 1) != 0) line |= 1;
            cells_[static_cast<std::size_t>(character)][static_cast<std::size_t>(y)] = line;
        }
    }
}

IndexedImage TextPainter::paint(const vga::Machine& machine, bool cursor_visible) const {
    IndexedImage image{
        text_picture_width, text_picture_height,
        std::vector<uint8_t>(std::size_t{text_picture_width} * std::size_t{text_picture_height}),
        text_palette()};
    for (int row = 0; row < vga::text_rows; ++row) {
        for (int column = 0; column < vga::text_columns; ++column) {
            const uint8_t attribute = machine.text_attribute(row, column);
            const auto foreground = static_cast<uint8_t>(attribute & 0x0F);
            const auto background = static_cast<uint8_t>((attribute >> 4) & 0x07);
            const bool has_cursor =
                cursor_visible && row == machine.cursor_row && column == machine.cursor_column;
            const auto& glyph = cells_[machine.text_character(row, column)];
            for (int y = 0; y < text_cell_height; ++y) {
                const bool cursor_line =
                    has_cursor && y >= cursor_first_line && y <= cursor_last_line;
                const uint16_t line = glyph[static_cast<std::size_t>(y)];
                uint8_t* pixel =
                    image.indices.data() +
                    static_cast<std::size_t>(row * text_cell_height + y) * text_picture_width +
                    static_cast<std::size_t>(column * text_cell_width);
                for (int x = 0; x < text_cell_width; ++x) {
                    const bool lit = cursor_line || ((line >> (8 - x)) & 1) != 0;
                    pixel[x] = lit ? foreground : background;
                }
            }
        }
    }
    return image;
}

} // namespace player
