#pragma once

#include "player/picture/layout.h"
#include "player/picture/picture.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace player {

// Pixels of one format in memory held elsewhere (an image, a locked texture, a window's
// framebuffer): `width` x `height` pixels of sizeof(Pixel) bytes, rows pitch_bytes apart.
template <class Pixel> struct PixelArea {
    uint8_t* bytes = nullptr;
    std::ptrdiff_t pitch_bytes = 0;
    int width = 0;
    int height = 0;

    // The part of this area that `rect` covers; `rect` lies within it.
    PixelArea part(Rect rect) const {
        return {bytes + rect.y * pitch_bytes + static_cast<std::ptrdiff_t>(sizeof(Pixel)) * rect.x,
                pitch_bytes, rect.width, rect.height};
    }
};

// An RGB image as an area to scale into.
PixelArea<Rgb> pixel_area(RgbImage& image);

// Nearest neighbour: destination pixel x samples source column floor(x * source / destination).
constexpr int nearest_source(int destination_index, int source_size, int destination_size) {
    return static_cast<int>(int64_t{destination_index} * source_size / destination_size);
}

// The one scaler of the player: the picture scaled by nearest neighbour to fill `target`, each
// palette index written as colours[index]. Each distinct source row is made once; the target
// rows that repeat it are copied whole. Pixel is uint8_t (indices), Rgb or uint32_t (XRGB).
template <class Pixel>
void scale_nearest(const IndexedPicture& picture, const std::array<Pixel, 256>& colours,
                   PixelArea<Pixel> target);

// The target, which holds `before` scaled into it through `before_colours`, made to hold `after`
// through `colours` as scale_nearest would, writing only the spans of rows whose colours change.
// Both pictures are of one size. Returns the part of the target written, empty if none.
template <class Pixel>
Rect rescale_changes(const IndexedPicture& before, const std::array<Pixel, 256>& before_colours,
                     const IndexedPicture& after, const std::array<Pixel, 256>& colours,
                     PixelArea<Pixel> target);

// The indices themselves, for a scaled picture that stays indexed.
const std::array<uint8_t, 256>& index_colours();

} // namespace player
