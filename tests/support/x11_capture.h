#pragma once

#include "player/picture/picture.h"

#include <optional>

namespace test_support {

// The whole screen of the X display named by DISPLAY, as 8-bit RGB; nothing when it cannot be
// read.
std::optional<player::RgbImage> capture_screen();
// What a window of that display shows (of a 24-bit TrueColor screen), likewise.
std::optional<player::RgbImage> capture_window(unsigned long window);

} // namespace test_support
