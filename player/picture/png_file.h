#pragma once

#include "player/picture/layout.h"
#include "player/picture/picture.h"

#include <cstdint>
#include <vector>

namespace player {

// How hard the encoder works: for files, the smallest; for a picture sent at every boundary (to
// kitty), the fastest, unfiltered at zlib's first level.
enum class PngEffort : uint8_t { smallest, fastest };

// A PNG file's bytes, made in memory so that a failure leaves no file behind; a failure throws
// Failure. An indexed picture is stored as an 8-bit palette PNG, so its exact indices survive.
// A pixel shape (pixels per unit across and down, pixels_per_unit() in layout.h) is written as
// the pHYs chunk, which tells viewers how tall a pixel is; none where it is empty.
std::vector<uint8_t> encode_png(const IndexedPicture& picture,
                                PngEffort effort = PngEffort::smallest, Size pixel_shape = {});
std::vector<uint8_t> encode_png(const RgbImage& image, Size pixel_shape = {});

} // namespace player
