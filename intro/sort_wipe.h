#pragma once

#include "display/machine.h"

#include <cstdint>

namespace intro {

// Odd-even transposition sort over the whole picture, fed black at the edges.
struct SortWipe {
    // The counter is tested after its increment against 320, so one pass more than that runs.
    static constexpr int pass_count = 321;
    static constexpr uint16_t bottom_row = 320 * 199;

    uint8_t sort_parity = 0;
    int passes = 0;

    void set_up(vga::Machine& machine);
    // Runs the next pass; false once all 321 are done.
    bool draw_pass(vga::Machine& machine);
};

} // namespace intro
