// The conversion of lossy video's frames: BT.601 at limited range, as the files are tagged.

#include "display/machine.h"
#include "player/export/frame_canvas.h"
#include "player/export/yuv_frame.h"
#include "player/session/playback.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// What a player that honours the tags shows: BT.601's inverse in exact arithmetic.
player::Rgb shown(const player::YCbCr& colour) {
    constexpr double kr = 0.299;
    constexpr double kb = 0.114;
    const double y = (colour.y - 16) / 219.0;
    const double pb = (colour.cb - 128) / 224.0;
    const double pr = (colour.cr - 128) / 224.0;
    const double red = y + 2 * (1 - kr) * pr;
    const double blue = y + 2 * (1 - kb) * pb;
    const double green = (y - kr * red - kb * blue) / (1 - kr - kb);
    const auto level = [](double value) {
        return static_cast<uint8_t>(std::clamp(std::lround(value * 255), 0L, 255L));
    };
    return {level(red), level(green), level(blue)};
}

// Every colour the DAC can make comes back within 2 levels; greys stay grey, within the one
// level that limited range's 220 steps allow, and black and white are exact.
TEST(YuvFrame, EveryDacColourComesBackWithinTwoLevels) {
    int worst = 0;
    for (uint8_t red = 0; red < 64; ++red) {
        for (uint8_t green = 0; green < 64; ++green) {
            for (uint8_t blue = 0; blue < 64; ++blue) {
                const player::Rgb exact = {vga::to_8_bit(red), vga::to_8_bit(green),
                                           vga::to_8_bit(blue)};
                const player::Rgb back = shown(player::to_ycbcr(exact));
                for (std::size_t c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(back[c] - exact[c]));
            }
        }
    }
    EXPECT_LE(worst, 2);
    for (int level = 0; level < 256; ++level) {
        SCOPED_TRACE(level);
        const auto grey = static_cast<uint8_t>(level);
        const player::YCbCr colour = player::to_ycbcr({grey, grey, grey});
        EXPECT_EQ(colour.cb, 128);
        EXPECT_EQ(colour.cr, 128);
        const player::Rgb back = shown(colour);
        EXPECT_EQ(back[0], back[1]);
        EXPECT_EQ(back[1], back[2]);
        EXPECT_LE(std::abs(back[0] - level), 1);
    }
    EXPECT_EQ(player::to_ycbcr({0, 0, 0}), (player::YCbCr{16, 128, 128}));
    EXPECT_EQ(player::to_ycbcr({255, 255, 255}), (player::YCbCr{235, 128, 128}));
    // The intro's blue, which plays as (60, 60, 246) where BT.709 is taken for BT.601.
    const player::Rgb blue = shown(player::to_ycbcr({60, 60, 255}));
    EXPECT_LE(std::abs(blue[0] - 60), 1);
    EXPECT_LE(std::abs(blue[1] - 60), 1);
    EXPECT_GE(blue[2], 254);
}

// Each pixel's Y', and for each 2 x 2 block the Cb and Cr of its mean colour.
TEST(YuvFrame, PlanesHoldEachPixelsLumaAndEachBlocksMeanChroma) {
    const player::Rgb red = {170, 0, 0};
    const player::Rgb grey = {85, 85, 85};
    const player::Rgb cyan = {0, 170, 170};
    // 4 x 2: a block of red, then a block of red, grey, cyan and red.
    const std::array<player::Rgb, 8> pixels = {red, red, red, grey, red, red, cyan, red};
    player::RgbImage frame{4, 2, {}};
    for (const player::Rgb& pixel : pixels)
        frame.pixels.insert(frame.pixels.end(), pixel.begin(), pixel.end());
    std::vector<uint8_t> planes(3, 7); // resized
    player::to_yuv420(frame, planes);
    ASSERT_EQ(planes.size(), 8U + 2U + 2U);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(planes[i], player::to_ycbcr(pixels[i]).y) << "pixel " << i;
    const player::YCbCr block = player::to_ycbcr(red);
    EXPECT_EQ(planes[8], block.cb);
    EXPECT_EQ(planes[10], block.cr);
    // The mean of red, grey, cyan and red is (106.25, 63.75, 63.75): rounded, its chroma.
    const player::YCbCr mixed = player::to_ycbcr({106, 64, 64});
    EXPECT_NEAR(planes[9], mixed.cb, 1);
    EXPECT_NEAR(planes[11], mixed.cr, 1);
    EXPECT_NE(planes[9], block.cb);
}

// The planes made from the palette indices are those of the picture scaled into RGB and
// converted, for every boundary of both programs (at a size whose picture starts on an odd
// column and row, so that blocks straddle the border), and for some boundaries at the sizes
// exports use, scaled by whole and by broken multiples.
TEST(YuvFrame, IndexedPlanesAreThoseOfTheScaledPicture) {
    struct Case {
        player::Size size;
        player::Rect area;
        int every = 1; // boundaries apart
    };
    const Case cases[] = {{{642, 402}, {1, 1, 640, 400}, 1},
                          {{1600, 1200}, {0, 0, 1600, 1200}, 97},
                          {{1920, 1080}, {320, 40, 1280, 1000}, 97},
                          {{1000, 750}, {0, 0, 1000, 750}, 97},
                          {{1000, 1000}, {0, 125, 1000, 750}, 97},
                          {{320, 200}, {0, 0, 320, 200}, 97},
                          {{2, 2}, {0, 0, 2, 2}, 97}};
    for (const player::Demo* demo : {&player::intro_demo, &player::burn_demo}) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(demo->name) + " " + std::to_string(row.size.width) + "x" +
                         std::to_string(row.size.height));
            player::Playback playback(*demo);
            player::FrameCanvas canvas(row.size);
            std::vector<uint8_t> expected;
            std::vector<uint8_t> made;
            for (int number = 1; number <= demo->boundary_count; number += row.every) {
                playback.seek(number);
                const player::IndexedPicture picture = player::graphics_picture(playback.machine());
                player::to_yuv420(canvas.draw(picture, row.area), expected);
                player::to_yuv420(picture, row.area, row.size, made);
                ASSERT_EQ(made.size(), expected.size());
                const auto differ = std::mismatch(made.begin(), made.end(), expected.begin());
                ASSERT_TRUE(differ.first == made.end())
                    << "boundary " << number << ", byte " << differ.first - made.begin() << " of "
                    << made.size() << ": " << int{*differ.first} << ", not " << int{*differ.second};
            }
        }
    }
}

} // namespace
