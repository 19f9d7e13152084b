#include "display/palette.h"

namespace vga {

PaletteEntry standard_colour(int index) {
    const bool bright = (index & 8) != 0;
    auto level = [&](int bit) {
        return static_cast<uint8_t>(((index & bit) != 0 ? 42 : 0) + (bright ? 21 : 0));
    };
    PaletteEntry colour{level(4), level(2), level(1)};
    if (index == 6) colour.green = 21; // brown, not dark yellow
    return colour;
}

namespace {

constexpr std::array<uint8_t, 16> grey_levels{0,  5,  8,  11, 14, 17, 20, 24,
                                              28, 32, 36, 40, 45, 50, 56, 63};

// The hue table walks 24 hues around the colour wheel for each of three
// brightnesses and three saturations; each walk uses five intensity levels.
constexpr std::array<std::array<uint8_t, 5>, 9> hue_levels{{
    {0, 16, 31, 47, 63},
    {31, 39, 47, 55, 63},
    {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},
    {14, 17, 21, 24, 28},
    {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},
    {8, 10, 12, 14, 16},
    {11, 12, 13, 15, 16},
}};

// Hue h of a walk: starting at blue, one of the three components rises or
// falls by one level per step while the others stay at the bottom or top.
PaletteEntry hue(const std::array<uint8_t, 5>& levels, int h) {
    auto rising = [&](int step) { return levels[static_cast<std::size_t>(step)]; };
    auto falling = [&](int step) { return levels[static_cast<std::size_t>(4 - step)]; };
    const uint8_t low = levels[0];
    const uint8_t high = levels[4];
    const int step = h % 4;
    switch (h / 4) {
    case 0:
        return {rising(step), low, high}; // blue to magenta
    case 1:
        return {high, low, falling(step)}; // magenta to red
    case 2:
        return {high, rising(step), low}; // red to yellow
    case 3:
        return {falling(step), high, low}; // yellow to green
    case 4:
        return {low, high, rising(step)}; // green to cyan
    default:
        return {low, falling(step), high}; // cyan to blue
    }
}

} // namespace

Palette default_palette() {
    Palette palette{};
    for (int i = 0; i < 16; ++i) palette[static_cast<std::size_t>(i)] = standard_colour(i);
    for (std::size_t i = 0; i < 16; ++i)
        palette[16 + i] = {grey_levels[i], grey_levels[i], grey_levels[i]};
    for (std::size_t walk = 0; walk < hue_levels.size(); ++walk) {
        for (int h = 0; h < 24; ++h)
            palette[32 + 24 * walk + static_cast<std::size_t>(h)] = hue(hue_levels[walk], h);
    }
    return palette; // entries 248 to 255 stay black
}

} // namespace vga
