#pragma once

#include "display/machine.h"

#include <array>
#include <cstdint>

namespace intro {

constexpr int ring_table_size = 32500;

// The tables behind the circles, built before graphics mode and kept for the run.
struct RingTables {
    std::array<int16_t, 320> square_table{};
    std::array<uint8_t, ring_table_size> ring_table{};

    RingTables();

    // Sums of two squares reach past the table near the window's corners;
    // there the ring pattern carries on by the same rule.
    uint8_t ring(uint16_t squared_distance) const;
};

// Bit 2 of floor(sqrt(n + 1)), the value the running estimate settles on.
uint8_t ring_value(uint32_t n);

// Two drifting sets of concentric rings added pixel by pixel.
struct Circles {
    static constexpr int16_t last_frame_count = 350;
    static constexpr int window_left = 45;
    static constexpr int window_right = 274;

    int16_t frame_count = 10;
    int16_t swing_a = 10;
    int16_t swing_a_step = -1;
    int16_t swing_b = 10;
    int16_t swing_b_step = -1;

    // Draws the next frame; false once all 340 are drawn.
    bool draw_frame(vga::Machine& machine, const RingTables& tables);

    // Reverses the step once the position has passed a bound, then steps.
    static void swing(int16_t& position, int16_t& step, int16_t low, int16_t high);
};

} // namespace intro
