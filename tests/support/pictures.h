#pragma once

// Plain pixel-by-pixel renderings of what the player shows, written from the rules themselves so
// that the player's own scaler and painters are held against something independent of them.

#include "player/session/layout.h"
#include "player/session/picture.h"

#include <optional>
#include <string>

namespace test_support {

// Each index through its palette entry, 6-bit intensities widened as the DAC's output is.
player::RgbImage rgb_of(const player::IndexedPicture& picture);

// Nearest neighbour: pixel (x, y) is source pixel (x * source width / width, y * ... / height).
player::RgbImage scaled(const player::RgbImage& picture, int width, int height);

// The picture scaled into `area` of a black image of `size`.
player::RgbImage placed(const player::RgbImage& picture, player::Rect area, player::Size size);

// Where two pictures first differ, or nothing when they are the same.
std::optional<std::string> first_difference(const player::RgbImage& actual,
                                            const player::RgbImage& expected);

// An indexed picture written as a PNG file, for a failing test to leave behind.
void write_png_file(const std::string& path, const player::IndexedPicture& picture);

} // namespace test_support
