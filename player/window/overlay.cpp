/*
 * Blends lines of text into 32-bit pixels in place, one screen pixel at a time: each is mapped
 * back to a character cell and a glyph dot, then lit or darkened.
 */
#include "player/window/overlay.h"

#include <algorithm>
#include <cstring>

namespace player {

namespace {

constexpr uint32_t text_colour = 0xFFFFFF;
constexpr int margin_cells = 1;

uint32_t darkened(uint32_t pixel) {
    // Quarters each channel; the mask drops bits shifted in from the channel above, so 0x804020
    // becomes 0x201008.
    return (pixel >> 2) & 0x3F3F3F;
}

} // namespace

// Darkening builds on what the target holds, so the picture must be redrawn beneath before each
// call. `zoom` must be at least 1, as it divides.
void draw_overlay(PixelArea<uint32_t> target, const std::vector<std::string>& lines,
                  const TextPainter& font, int zoom) {
    std::size_t widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, line.size());
    const int cell_width = text_cell_width * zoom;
    const int cell_height = text_cell_height * zoom;
    const int box_width =
        std::min(target.width, static_cast<int>(widest + 2 * margin_cells) * cell_width);
    const int box_height =
        std::min(target.height, static_cast<int>(lines.size() + 2 * margin_cells) * cell_height);
    for (int y = 0; y < box_height; ++y) {
        uint8_t* row = target.bytes + y * target.pitch_bytes;
        for (int x = 0; x < box_width; ++x) {
            // Margin cells come out as -1 or past the text, and stay unlit.
            const int column = x / cell_width - margin_cells;
            const int line = y / cell_height - margin_cells;
            bool lit = false;
            if (line >= 0 && line < static_cast<int>(lines.size()) && column >= 0 &&
                column < static_cast<int>(lines[static_cast<std::size_t>(line)].size())) {
                const auto character = static_cast<uint8_t>(
                    lines[static_cast<std::size_t>(line)][static_cast<std::size_t>(column)]);
                const uint16_t dots = font.glyph_line(character, (y % cell_height) / zoom);
                // Bit 8 is the leftmost dot: at zoom 2, x offset 5 is dot 2, bit 6.
                lit = ((dots >> (8 - (x % cell_width) / zoom)) & 1) != 0;
            }
            uint32_t pixel = 0;
            std::memcpy(&pixel, row + sizeof pixel * x, sizeof pixel);
            pixel = lit ? text_colour : darkened(pixel);
            std::memcpy(row + sizeof pixel * x, &pixel, sizeof pixel);
        }
    }
}

} // namespace player
