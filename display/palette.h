#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vga {

// One DAC entry: three intensities of six bits each (0 to 63).
struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

using Palette = std::array<PaletteEntry, 256>;

// The sixteen standard colours: those of text mode and entries 0 to 15 of mode 13h.
PaletteEntry standard_colour(int index);

// The VGA BIOS palette of mode 13h: 16 standard colours, 16 greys, 216 hues, 8 black.
Palette default_palette();

// An intensity leaves the machine as eight bits by repeating its top bits.
constexpr uint8_t to_8_bit(uint8_t intensity) {
    return static_cast<uint8_t>((intensity << 2) | (intensity >> 4));
}

} // namespace vga
