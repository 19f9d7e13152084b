#pragma once

#include "display/palette.h"

#include <cstdint>
#include <span>
#include <string>

namespace player {

// An 8-bit indexed picture with the palette of its moment, in 8-bit colour.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::span<const uint8_t> pixels;
    const vga::Palette* palette = nullptr;
};

// Writes a PNG to an open file; returns an error message, empty on success.
std::string write_png(std::FILE* file, const IndexedImage& image);
std::string write_png(const std::string& path, const IndexedImage& image);

} // namespace player
