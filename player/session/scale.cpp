/*
 * Draws an indexed picture through a colour table straight into the target's memory, in pixels of
 * one, three or four bytes. A source row is expanded once, and the target rows that repeat it are
 * copied from that result.
 */
#include "player/session/scale.h"

#include <cstring>
#include <vector>

namespace player {

// The area points into the image's own pixels, so the image must outlive it and not be resized
// meanwhile.
PixelArea<Rgb> pixel_area(RgbImage& image) {
    return {image.pixels.data(), 3 * static_cast<std::ptrdiff_t>(image.width), image.width,
            image.height};
}

template <class Pixel>
void scale_nearest(const IndexedPicture& picture, const std::array<Pixel, 256>& colours,
                   PixelArea<Pixel> target) {
    // Leaves before a negative size could turn into a huge unsigned one below.
    if (target.width <= 0 || target.height <= 0) return;
    constexpr std::size_t pixel_bytes = sizeof(Pixel);
    const std::size_t row_bytes = pixel_bytes * static_cast<std::size_t>(target.width);
    // How many target pixels each source column gives: the same for every row.
    std::vector<int> repeats(static_cast<std::size_t>(picture.width));
    // Three columns over seven pixels give 3, 2 and 2. When shrinking, some columns get 0 and are
    // passed over.
    for (int x = 0; x < target.width; ++x)
        ++repeats[static_cast<std::size_t>(nearest_source(x, picture.width, target.width))];
    const uint8_t* made = nullptr; // the target row that holds source row `made_row`
    int made_row = -1;
    for (int y = 0; y < target.height; ++y) {
        uint8_t* line = target.bytes + y * target.pitch_bytes;
        const int row = nearest_source(y, picture.height, target.height);
        // Source rows never decrease as y grows, so remembering the last one made is enough.
        if (row == made_row) {
            // Copies only the pixels, not the whole pitch, so bytes beyond the width stay
            // untouched.
            std::memcpy(line, made, row_bytes);
            continue;
        }
        const uint8_t* indices =
            picture.indices.data() + static_cast<std::size_t>(row) * picture.width;
        uint8_t* out = line;
        // A copy of fixed size compiles to plain stores, not a call per pixel.
        for (std::size_t x = 0; x < repeats.size(); ++x) {
            const Pixel& colour = colours[indices[x]];
            for (int k = 0; k < repeats[x]; ++k, out += pixel_bytes)
                std::memcpy(out, &colour, pixel_bytes);
        }
        made = line;
        made_row = row;
    }
}

// The template's body is in this file, so each pixel type used elsewhere needs an instantiation
// here.
template void scale_nearest(const IndexedPicture&, const std::array<uint8_t, 256>&,
                            PixelArea<uint8_t>);
template void scale_nearest(const IndexedPicture&, const std::array<Rgb, 256>&, PixelArea<Rgb>);
template void scale_nearest(const IndexedPicture&, const std::array<uint32_t, 256>&,
                            PixelArea<uint32_t>);

// A table that maps every index to itself, so that scaling can produce indices instead of colours.
const std::array<uint8_t, 256>& index_colours() {
    static constexpr std::array<uint8_t, 256> identity = [] {
        std::array<uint8_t, 256> indices{};
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i);
        return indices;
    }();
    return identity;
}

} // namespace player
