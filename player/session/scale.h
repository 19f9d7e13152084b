#pragma once

#include "display/machine.h"
#include "player/session/picture.h"

#include <cstdint>

namespace player {

// 32-bit 0x00RRGGBB pixels in memory held elsewhere (a locked texture), rows pitch_bytes apart.
struct XrgbTarget {
    uint8_t* pixels = nullptr;
    int pitch_bytes = 0;
    int width = 0;
    int height = 0;
};

// The same pictures as scale_nearest(graphics_picture(machine)) and scale_nearest(source),
// written straight into the target: each distinct source row is made once and copied to the
// target rows that repeat it.
void scale_graphics_into(const vga::Machine& machine, XrgbTarget target);
void scale_rgb_into(const RgbImage& source, XrgbTarget target);

} // namespace player
