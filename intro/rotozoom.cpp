/*
 * Tiles a texture over the screen, turned and zoomed by an angle that moves on one step a frame,
 * while two palette entries brighten. The texture position is a pair of 16-bit sums that are
 * stepped per pixel and per row and may wrap freely.
 */
#include "intro/rotozoom.h"

#include "intro/tables.h"

#include <cstdlib>

namespace intro {

void Rotozoom::set_up(vga::Machine& machine) {
    vga::set_palette_entry(machine, 2, 0, 0, 0);
}

RotozoomSteps rotozoom_steps(uint8_t spin_angle) {
    const auto z = static_cast<int16_t>(std::abs(spin_angle - 127));
    // The index is an int and does not wrap at 256: angle 255 reads entry 319.
    return {static_cast<int16_t>(sine_table[spin_angle] + z),
            static_cast<int16_t>(sine_table[spin_angle + 64] + z)};
}

bool Rotozoom::draw_frame(vga::Machine& machine) {
    const auto grey = static_cast<uint8_t>(fade >> 4);
    const auto blue = static_cast<uint8_t>(fade >> 2);
    vga::set_palette_entry(machine, 1, grey, grey, blue);
    vga::set_palette_entry(machine, 3, grey, grey, blue);
    // The palette is already written here, so the call that returns false still sets the final
    // colours, grey 15 and blue 63, after 254 drawn frames.
    if (++fade == fade_end) return false;
    ++spin_angle;

    const auto [U, V] = rotozoom_steps(spin_angle);
    // The products are exact in int; keeping their low 16 bits gives the 16-bit results.
    auto line_u = static_cast<uint16_t>(-200 * V);
    auto line_v = static_cast<uint16_t>(U * (-200 - spin_angle));
    const auto base_u = static_cast<uint16_t>(line_v - 60 * U);
    const auto base_v = static_cast<uint16_t>(line_u - 60 * V);

    uint16_t offset = 0;
    for (int y = 0; y < vga::screen_height; ++y) {
        line_u = static_cast<uint16_t>(line_u + V);
        line_v = static_cast<uint16_t>(line_v + U);
        // Pixel x samples at u + U (x + 2), v + V (x + 2).
        auto u = static_cast<uint16_t>(line_u + base_u + U);
        auto v = static_cast<uint16_t>(base_v - line_v + V);
        for (int x = 0; x < vga::screen_width; ++x) {
            u = static_cast<uint16_t>(u + U);
            v = static_cast<uint16_t>(v + V);
            // One texel is 512 units: u = 16896 gives 33, which wraps to row 1.
            const int row = (u >> 9) & 31;
            const int column = (v >> 9) & 31;
            machine.vram(offset++) =
                name_texture[static_cast<std::size_t>(texture_size * row + column)];
        }
    }
    return true;
}

} // namespace intro
