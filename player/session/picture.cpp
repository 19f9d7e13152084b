/*
 * Makes a 24-bit picture from the machine's palette indices, resizes such pictures by nearest
 * neighbour, and finds where a shape fits in an area. Pixels are packed three bytes each with no
 * padding between rows, which the offset arithmetic relies on.
 */
#include "player/session/picture.h"

#include <algorithm>

namespace player {

std::array<Rgb, 256> palette_colours(const vga::Palette& palette) {
    std::array<Rgb, 256> colours{};
    std::transform(palette.begin(), palette.end(), colours.begin(), to_rgb);
    return colours;
}

RgbImage graphics_picture(const vga::Machine& machine) {
    RgbImage image{vga::screen_width, vga::screen_height,
                   std::vector<uint8_t>(3 * vga::visible_bytes)};
    // The palette is converted once, so that each pixel costs only a look-up.
    const std::array<Rgb, 256> colours = palette_colours(machine.palette);
    for (std::size_t i = 0; i < vga::visible_bytes; ++i)
        std::copy_n(colours[machine.video_memory[i]].data(), 3, image.pixels.data() + 3 * i);
    return image;
}

// Neither size may be negative. With a zero size the result is empty, and the division by that
// size is never reached.
RgbImage scale_nearest(const RgbImage& source, int width, int height) {
    RgbImage scaled{width, height,
                    std::vector<uint8_t>(3 * static_cast<std::size_t>(width) *
                                         static_cast<std::size_t>(height))};
    // Source columns are the same for every row, so they are worked out once: 320 to 640 gives 0,
    // 0, 1, 1 and so on.
    std::vector<int> column(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        column[static_cast<std::size_t>(x)] = nearest_source(x, source.width, width);
    for (int y = 0; y < height; ++y) {
        const auto row = static_cast<std::size_t>(nearest_source(y, source.height, height));
        const uint8_t* from =
            source.pixels.data() + 3 * row * static_cast<std::size_t>(source.width);
        uint8_t* to = scaled.pixels.data() +
                      3 * static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x)
            std::copy_n(from + 3 * column[static_cast<std::size_t>(x)], 3, to + 3 * x);
    }
    return scaled;
}

Rect fit_centred(int aspect_width, int aspect_height, int area_width, int area_height) {
    int width = area_width;
    int height = static_cast<int>(int64_t{area_width} * aspect_height / aspect_width);
    // Full width is tried first. 8:5 in 80 x 40 would need 50 rows, so the height decides instead:
    // 64 x 40 at x = 8.
    if (height > area_height) {
        height = area_height;
        width = static_cast<int>(int64_t{area_height} * aspect_width / aspect_height);
    }
    return {(area_width - width) / 2, (area_height - height) / 2, width, height};
}

} // namespace player
