#pragma once

#include "display/machine.h"
#include "player/picture/layout.h"

#include <array>
#include <cstdint>
#include <span>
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

// The frame value every viewer and exporter reads: a picture as the adapter holds it, palette
// indices row by row, with the palette of its moment. It points into memory held elsewhere
// (the machine, an IndexedImage) and is valid as long as that is unchanged.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::span<const uint8_t> indices;
    const vga::Palette* palette = nullptr;
};

// An indexed picture that owns its pixels and palette.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;
    vga::Palette palette{};

    IndexedPicture view() const { return {width, height, indices, &palette}; }
    // Holds a copy of `picture`, in the memory it already has where that is enough.
    void assign(const IndexedPicture& picture);
};

// The visible 320 x 200 picture of graphics mode, with the palette of this moment.
IndexedPicture graphics_picture(const vga::Machine& machine);

// 8-bit RGB, row-major, three bytes per pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    static RgbImage black(Size size) {
        return {size.width, size.height,
                std::vector<uint8_t>(3 * static_cast<std::size_t>(size.width) *
                                     static_cast<std::size_t>(size.height))};
    }
};

} // namespace player
