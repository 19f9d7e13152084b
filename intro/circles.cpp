/*
 * Draws two sets of rings whose centres swing and whose rows wobble, and adds them pixel by pixel.
 * The tables are built once and shared by the frames; the swing positions and frame count carry
 * over from one frame to the next.
 */
#include "intro/circles.h"

#include "intro/tables.h"

namespace intro {

RingTables::RingTables() {
    for (int k = 0; k < 320; ++k) {
        square_table[static_cast<std::size_t>(k)] = static_cast<int16_t>((k - 160) * (k - 160));
    }
    // A running square-root estimate that each entry refines from the last one.
    int16_t r = 10;
    // Each step moves r halfway towards n / r. For n = 0 it goes from 10 through 5 and 2 to 1, so
    // the next division is not by zero.
    for (int n = 0; n < ring_table_size; ++n) {
        for (int i = 0; i < 3; ++i) {
            const auto q = static_cast<int16_t>(n / r);
            r = static_cast<int16_t>(r + ((q - r) >> 1)); // arithmetic shift: rounds down
        }
        ring_table[static_cast<std::size_t>(n)] = static_cast<uint8_t>(r & 4);
    }
}

// The root is the largest whose square is at most n + 1: 14 gives 3 and so 0, 15 gives 4 and so 4.
uint8_t ring_value(uint32_t n) {
    uint32_t root = 0;
    while ((root + 1) * (root + 1) <= n + 1) ++root;
    return static_cast<uint8_t>(root & 4);
}

uint8_t RingTables::ring(uint16_t squared_distance) const {
    if (squared_distance < ring_table_size) return ring_table[squared_distance];
    return ring_value(squared_distance);
}

// The limits are tested before the move, so a position passes one and turns back on the next call.
void Circles::swing(int16_t& position, int16_t& step, int16_t low, int16_t high) {
    if (position > high || position < low) step = static_cast<int16_t>(-step);
    position = static_cast<int16_t>(position + step);
}

bool Circles::draw_frame(vga::Machine& machine, const RingTables& tables) {
    if (frame_count == last_frame_count) return false;
    ++frame_count;
    swing(swing_a, swing_a_step, -15, 20);
    swing(swing_b, swing_b_step, -20, 15);
    const auto& square = tables.square_table;
    for (int y = 0; y < vga::screen_height; ++y) {
        const int phase_a = 41 + swing_a - swing_b + frame_count + y;
        const int phase_b = 41 - swing_a + swing_b + frame_count + y;
        const int16_t row_a =
            square[static_cast<std::size_t>(60 - swing_b + y - wobble_table[phase_a & 255])];
        const int16_t row_b =
            square[static_cast<std::size_t>(60 - swing_a + y + wobble_table[phase_b & 255])];
        for (int x = window_left; x <= window_right; ++x) {
            const auto distance_a =
                static_cast<uint16_t>(row_a + square[static_cast<std::size_t>(x - swing_a)]);
            const auto distance_b =
                static_cast<uint16_t>(row_b + square[static_cast<std::size_t>(x + swing_b)]);
            // Each ring value is 0 or 4, so the pixel is 0, 4 or 8.
            machine.vram(static_cast<uint16_t>(320 * y + x)) =
                static_cast<uint8_t>(tables.ring(distance_a) + tables.ring(distance_b));
        }
    }
    return true;
}

} // namespace intro
