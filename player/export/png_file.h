#pragma once

#include "player/session/picture.h"

#include <cstdint>
#include <vector>

namespace player {

// A PNG file's bytes, made in memory so that a failure leaves no file behind; a failure throws
// Failure. An indexed picture is stored as an 8-bit palette PNG, so its exact indices survive.
std::vector<uint8_t> encode_png(const IndexedPicture& picture);
std::vector<uint8_t> encode_png(const RgbImage& image);

} // namespace player
