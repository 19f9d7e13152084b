#pragma once

#include "player/session/picture.h"

#include <string>

namespace player {

// Writes a truecolour PNG through a temporary file beside the target, renamed when complete;
// returns an error message, empty on success.
std::string write_rgb_png(const std::string& path, const RgbImage& image);

} // namespace player
