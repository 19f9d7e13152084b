#pragma once

#include "display/machine.h"

#include <string>

namespace player {

// What DOS leaves in the terminal: the text rows above the cursor in UTF-8, trailing blanks
// removed, so the shell prompt continues at the cursor's row.
std::string text_rows_above_cursor(const vga::Machine& machine);

// Row `row` of the text screen in UTF-8, all 80 characters.
std::string text_row(const vga::Machine& machine, int row);

} // namespace player
