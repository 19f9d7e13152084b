#pragma once

#include "display/machine.h"

#include <cstdint>

namespace intro {

// The per-pixel steps of the frame drawn at an angle: a rotation with uniform zoom.
struct RotozoomSteps {
    int16_t U = 0;
    int16_t V = 0;
};
RotozoomSteps rotozoom_steps(uint8_t spin_angle);

// The name texture tiled over the screen, turned and scaled every frame while it fades in.
struct Rotozoom {
    static constexpr uint16_t fade_end = 255;

    uint16_t fade = 0;
    uint8_t spin_angle = 0;

    void set_up(vga::Machine& machine);
    // Draws the next frame; false once the fade is complete.
    bool draw_frame(vga::Machine& machine);
};

} // namespace intro
