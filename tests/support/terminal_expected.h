#pragma once

#include "display/machine.h"
#include "tests/support/terminal_model.h"

#include <vector>

// The halves of every cell, row by row, that the terminal viewer should show for the picture
// in the machine.
std::vector<terminal_model::Halves> expected_halves(const vga::Machine& machine, int columns,
                                                    int rows, bool aspect, bool true_colour);

// The halves a screen shows, row by row.
std::vector<terminal_model::Halves> shown_halves(const terminal_model::Screen& screen);
