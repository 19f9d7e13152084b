#include "player/terminal/terminal_canvas.h"

#include <algorithm>
#include <array>
#include <vector>

namespace player {

Rect terminal_picture_area(int columns, int rows, bool aspect) {
    return aspect ? fit_centred(4, 3, columns, 2 * rows)
                  : fit_centred(vga::screen_width, vga::screen_height, columns, 2 * rows);
}

RgbImage terminal_canvas(const vga::Machine& machine, int columns, int rows, bool aspect) {
    const auto width = static_cast<std::size_t>(columns);
    RgbImage canvas{columns, 2 * rows, std::vector<uint8_t>(3 * width * 2 * std::size_t(rows))};
    const Rect area = terminal_picture_area(columns, rows, aspect);
    if (area.width <= 0 || area.height <= 0) return canvas;
    const std::array<Rgb, 256> colours = palette_colours(machine.palette);
    std::vector<int> column(static_cast<std::size_t>(area.width));
    for (int x = 0; x < area.width; ++x)
        column[static_cast<std::size_t>(x)] = nearest_source(x, vga::screen_width, area.width);
    for (int y = 0; y < area.height; ++y) {
        const uint8_t* indices =
            machine.video_memory.data() +
            static_cast<std::size_t>(nearest_source(y, vga::screen_height, area.height)) *
                vga::screen_width;
        uint8_t* to = canvas.pixels.data() + 3 * (static_cast<std::size_t>(area.y + y) * width +
                                                  static_cast<std::size_t>(area.x));
        for (int x = 0; x < area.width; ++x)
            std::copy_n(colours[indices[column[static_cast<std::size_t>(x)]]].data(), 3,
                        to + 3 * x);
    }
    return canvas;
}

std::string text_screen_escapes(const vga::Machine& machine, int columns, int rows) {
    // Both programs leave attribute 07h in every cell, the terminal's own default colours.
    std::string out = "\x1b[0m\x1b[H\x1b[2J";
    const int shown_rows = std::min(rows, vga::text_rows);
    const int shown_columns = std::min(columns, vga::text_columns);
    for (int row = 0; row < shown_rows; ++row) {
        std::string line;
        for (int column = 0; column < shown_columns; ++column) {
            const uint8_t character = machine.text_character(row, column);
            // Characters beyond ASCII have no single-byte form here; 00h shows as a blank.
            line += character == 0                          ? ' '
                    : character >= 0x20 && character < 0x7F ? char(character)
                                                            : '?';
        }
        line.erase(line.find_last_not_of(' ') + 1);
        if (line.empty()) continue;
        out += "\x1b[" + std::to_string(row + 1) + "H" + line;
    }
    const int cursor_row = std::clamp(machine.cursor_row, 0, std::max(shown_rows - 1, 0));
    const int cursor_column = std::clamp(machine.cursor_column, 0, std::max(shown_columns - 1, 0));
    out += "\x1b[" + std::to_string(cursor_row + 1) + ";" + std::to_string(cursor_column + 1) + "H";
    return out;
}

} // namespace player
