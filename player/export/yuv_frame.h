#pragma once

#include "player/picture/picture.h"

#include <cstdint>
#include <vector>

namespace player {

// A colour as BT.601 Y'CbCr in limited range (Y' 16 to 235, Cb and Cr 16 to 240), the colours
// every lossy video is tagged with: the matrix that Chromium, Firefox and mpv all honour, so
// that each shows every 8-bit expansion of a DAC colour within 2 levels of it.
struct YCbCr {
    uint8_t y = 16;
    uint8_t cb = 128;
    uint8_t cr = 128;
    friend bool operator==(const YCbCr&, const YCbCr&) = default;
};
YCbCr to_ycbcr(const Rgb& colour);

// The frame as 4:2:0 planes, one after another as ffmpeg's yuv420p takes them: every pixel's
// Y', then Cb and Cr for each 2 x 2 block, the mean of its four pixels' (so a block of one
// colour keeps it exactly). Both sides of the frame are even. `planes` is resized to fit.
void to_yuv420(const RgbImage& frame, std::vector<uint8_t>& planes);

// The same planes as to_yuv420 makes of `picture` scaled by nearest neighbour (scale_nearest)
// into `area` of a black frame of `size`, made from the palette indices: each distinct source
// row is converted once at the output size and copied where it repeats, and a block of one
// colour takes the palette entry's own Cb and Cr.
void to_yuv420(const IndexedPicture& picture, Rect area, Size size, std::vector<uint8_t>& planes);

} // namespace player
