#include "player/terminal/pixel_fit.h"

#include "player/picture/scale.h"

#include <algorithm>
#include <bitset>

namespace player {

ShapedIndices shaped_indices(const IndexedPicture& picture, bool aspect, PixelFit fit) {
    ShapedIndices shaped{{},
                         fit.scale >= 1 ? shown_size(vga::screen_width, aspect) : fit.size,
                         std::max(fit.scale, 1)};
    shaped.indices.resize(static_cast<std::size_t>(shaped.size.width) *
                          static_cast<std::size_t>(shaped.size.height));
    scale_nearest(picture, index_colours(),
                  PixelArea<uint8_t>{shaped.indices.data(), shaped.size.width, shaped.size.width,
                                     shaped.size.height});
    return shaped;
}

std::optional<uint8_t> black_index(const IndexedPicture& picture) {
    const vga::PaletteEntry black{};
    for (std::size_t i = 0; i < picture.palette->size(); ++i) {
        if ((*picture.palette)[i] == black) return static_cast<uint8_t>(i);
    }
    std::bitset<256> used;
    for (const uint8_t index : picture.indices) used.set(index);
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (!used.test(i)) return static_cast<uint8_t>(i);
    }
    return std::nullopt;
}

} // namespace player
