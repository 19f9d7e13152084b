#pragma once

#include "display/machine.h"

#include <array>
#include <cstdint>
#include <vector>

namespace player {

// 8-bit red, green and blue.
using Rgb = std::array<uint8_t, 3>;

// A DAC entry as the monitor receives it.
constexpr Rgb to_rgb(const vga::PaletteEntry& colour) {
    return {vga::to_8_bit(colour.red), vga::to_8_bit(colour.green), vga::to_8_bit(colour.blue)};
}

// Every entry through to_rgb, for lookups by palette index.
std::array<Rgb, 256> palette_colours(const vga::Palette& palette);

// 8-bit RGB, row-major, three bytes per pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The visible 320 x 200 picture through the palette of this moment.
RgbImage graphics_picture(const vga::Machine& machine);

// Nearest-neighbour: destination pixel x samples source column floor(x * source / destination).
constexpr int nearest_source(int destination_index, int source_size, int destination_size) {
    return static_cast<int>(int64_t{destination_index} * source_size / destination_size);
}
RgbImage scale_nearest(const RgbImage& source, int width, int height);

// The largest rectangle of shape aspect_width:aspect_height centred in the area.
Rect fit_centred(int aspect_width, int aspect_height, int area_width, int area_height);

} // namespace player
