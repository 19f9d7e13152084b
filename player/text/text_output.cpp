/*
 * Turns the characters of the text screen into UTF-8 lines, leaving their colours behind.
 */
#include "player/text/text_output.h"

#include "player/text/code_page_437.h"

namespace player {

std::string text_row(const vga::Machine& machine, int row) {
    std::string line;
    for (int column = 0; column < vga::text_columns; ++column)
        line += code_page_437(machine.text_character(row, column));
    return line;
}

std::string text_rows_above_cursor(const vga::Machine& machine) {
    std::string text;
    for (int row = 0; row < machine.cursor_row; ++row) {
        std::string line = text_row(machine, row);
        // In an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + '\n';
    }
    return text;
}

} // namespace player
