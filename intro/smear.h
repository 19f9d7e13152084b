#pragma once

#include "display/machine.h"

namespace intro {

// Each pass averages every pixel with the three below it, so the picture melts upward.
struct Smear {
    static constexpr int pass_count = 64;

    int passes = 0;

    void set_up(vga::Machine& machine);
    // Runs the next pass; false once all 64 are done.
    bool draw_pass(vga::Machine& machine);
};

} // namespace intro
