/*
 * Turns the machine's screen into something a terminal can show. A picture goes through
 * graphics_picture and scale_nearest into a centred area of a black canvas, whose height of 2 *
 * rows is what TerminalEncoder::encode expects. The text screen takes another path: its characters
 * are written straight out as escapes, with no canvas.
 */
#include "player/terminal/terminal_canvas.h"

#include "player/picture/scale.h"
#include "player/text/code_page_437.h"

#include <algorithm>

namespace player {

Rect terminal_picture_area(int columns, int rows, bool aspect) {
    return fit_centred(shown_shape({vga::screen_width, vga::screen_height}, aspect),
                       {columns, 2 * rows});
}

RgbImage terminal_canvas(const IndexedPicture& picture, int columns, int rows, bool aspect) {
    RgbImage canvas = RgbImage::black({columns, 2 * rows});
    const Rect area = terminal_picture_area(columns, rows, aspect);
    if (area.width <= 0 || area.height <= 0) return canvas;
    scale_nearest(picture, palette_colours(*picture.palette), pixel_area(canvas).part(area));
    return canvas;
}

RgbImage terminal_canvas(const vga::Machine& machine, int columns, int rows, bool aspect) {
    return terminal_canvas(graphics_picture(machine), columns, rows, aspect);
}

std::string text_screen_escapes(const vga::Machine& machine, int columns, int rows,
                                Charset charset) {
    // Both programs leave attribute 07h in every cell, the terminal's own default colours.
    std::string out = "\x1b[0m\x1b[H\x1b[2J";
    const int shown_rows = std::min(rows, vga::text_rows);
    const int shown_columns = std::min(columns, vga::text_columns);
    for (int row = 0; row < shown_rows; ++row) {
        std::string line;
        for (int column = 0; column < shown_columns; ++column) {
            const std::string_view character = code_page_437(machine.text_character(row, column));
            line += charset == Charset::ascii && character.size() > 1 ? "?" : character;
        }
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
        // goes; the cleared screen already shows it.
        line.erase(line.find_last_not_of(' ') + 1);
        if (line.empty()) continue;
        out += "\x1b[" + std::to_string(row + 1) + "H" + line;
    }
    // With no rows or columns shown, the inner max keeps the upper bound at 0, since std::clamp
    // needs it no lower than the lower bound.
    const int cursor_row = std::clamp(machine.cursor_row, 0, std::max(shown_rows - 1, 0));
    const int cursor_column = std::clamp(machine.cursor_column, 0, std::max(shown_columns - 1, 0));
    out += "\x1b[" + std::to_string(cursor_row + 1) + ";" + std::to_string(cursor_column + 1) + "H";
    return out;
}

} // namespace player
