#pragma once

#include "player/picture/picture.h"

#include <optional>
#include <vector>

namespace player {

// The picture's palette indices for a terminal that shows pixels, by nearest neighbour: at its
// shown shape, with the whole multiple still to apply; where even one does not fit, at its size
// on screen, with a multiple of 1.
struct ShapedIndices {
    std::vector<uint8_t> indices;
    Size size;
    int scale = 1;
};
ShapedIndices shaped_indices(const IndexedPicture& picture, bool aspect, PixelFit fit);

// An index to draw black around the picture with: one that is black in the palette, else one
// the picture does not use, to be made black; nothing where the picture uses every index and
// none is black.
std::optional<uint8_t> black_index(const IndexedPicture& picture);

} // namespace player
