#pragma once

// Plain pixel-by-pixel renderings of what the player shows, written from the rules themselves so
// that the player's own scaler and painters are held against something independent of them.

#include "player/picture/layout.h"
#include "player/picture/picture.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace test_support {

// Each index through its palette entry, 6-bit intensities widened as the DAC's output is.
player::RgbImage rgb_of(const player::IndexedPicture& picture);
// Each index through its palette entry, each 6-bit intensity through `level`.
player::RgbImage rgb_through(const player::IndexedPicture& picture,
                             const std::function<uint8_t(uint8_t intensity)>& level);

// As a terminal that shows pixels shows the picture: at its shown shape (320 x 240 as on a 4:3
// monitor, or 320 x 200), then each pixel `scale` times as wide and tall.
player::RgbImage at_whole_multiple(const player::RgbImage& picture, bool aspect, int scale);

// Nearest neighbour: pixel (x, y) is source pixel (x * source width / width, y * ... / height).
player::RgbImage scaled(const player::RgbImage& picture, int width, int height);

// The picture scaled into `area` of a black image of `size`.
player::RgbImage placed(const player::RgbImage& picture, player::Rect area, player::Size size);

// Where `part` appears pixel for pixel in `image`, or nothing.
std::optional<player::Rect> find_exactly(const player::RgbImage& image,
                                         const player::RgbImage& part);
// Whether every pixel of `image` outside `area` is black.
bool black_outside(const player::RgbImage& image, player::Rect area);

// Where two pictures first differ, or nothing when they are the same.
std::optional<std::string> first_difference(const player::RgbImage& actual,
                                            const player::RgbImage& expected);

// An indexed picture written as a PNG file, for a failing test to leave behind.
void write_png_file(const std::string& path, const player::IndexedPicture& picture);
void write_png_file(const std::string& path, const player::RgbImage& image);

} // namespace test_support
