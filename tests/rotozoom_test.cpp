/*
 * Checks the rotozoom's step table, its pictures and its palette fade. Each frame is compared with
 * a formula that works out every pixel by itself, so an error that builds up from pixel to pixel
 * would show. Both longer tests enter graphics mode, call set_up and then draw until draw_frame
 * returns false.
 */
#include "intro/rotozoom.h"
#include "intro/tables.h"

#include <gtest/gtest.h>

namespace {

TEST(Rotozoom, StepsAtTellingAngles) {
    EXPECT_EQ(intro::rotozoom_steps(1).U, 129);
    EXPECT_EQ(intro::rotozoom_steps(1).V, 253);
    EXPECT_EQ(intro::rotozoom_steps(127).U, 3); // z = 0: plain sine and cosine
    EXPECT_EQ(intro::rotozoom_steps(127).V, -127);
}

// The sample point of pixel (x, y) in closed form: all of it wraps at 16 bits.
uint8_t expected_pixel(int x, int y, int angle) {
    const auto [U, V] = intro::rotozoom_steps(static_cast<uint8_t>(angle));
    // At angle 127, U is 3, so pixel (258, 199) has u = 3 * -127 = -381, which wraps to 65155.
    // Shifted by 9 and masked, that is texture row 31; v is 381 and gives column 0.
    const auto u = static_cast<uint16_t>(V * (y - 199) + U * (x - 258 - angle));
    const auto v = static_cast<uint16_t>(V * (x - 258) + U * (199 + angle - y));
    return intro::name_texture[static_cast<std::size_t>(32 * ((u >> 9) & 31) + ((v >> 9) & 31))];
}

TEST(Rotozoom, EveryFrameMatchesTheClosedFormAndKeepsTheHiddenBytes) {
    vga::Machine machine;
    machine.enter_graphics_mode();
    intro::Rotozoom rotozoom;
    rotozoom.set_up(machine);
    int frames = 0;
    while (rotozoom.draw_frame(machine)) {
        ++frames;
        // The angle moves on by one with each frame, so the frame count serves as the angle below.
        ASSERT_EQ(rotozoom.spin_angle, frames);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                ASSERT_EQ(machine.video_memory[static_cast<std::size_t>(320 * y + x)],
                          expected_pixel(x, y, frames))
                    << "angle " << frames << " at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(frames, 254);
    // The picture ends at 320 * 200 = 64000; the bytes after it must stay as the mode change
    // cleared them.
    for (std::size_t o = 64000; o < 65536; ++o) ASSERT_EQ(machine.video_memory[o], 0);
}

TEST(Rotozoom, LettersFadeInFromBlack) {
    vga::Machine machine;
    machine.enter_graphics_mode();
    intro::Rotozoom rotozoom;
    rotozoom.set_up(machine);
    EXPECT_EQ(machine.palette[2], (vga::PaletteEntry{0, 0, 0}));
    ASSERT_TRUE(rotozoom.draw_frame(machine));
    EXPECT_EQ(machine.palette[1],
              (vga::PaletteEntry{0, 0, 0})); // the first frame is drawn in black
    ASSERT_TRUE(rotozoom.draw_frame(machine));
    EXPECT_EQ(machine.palette[3], (vga::PaletteEntry{0, 0, 0}));
    for (int i = 0; i < 4; ++i) rotozoom.draw_frame(machine);
    // Six frames have been drawn, and the first had fade 0.
    EXPECT_EQ(machine.palette[1], (vga::PaletteEntry{0, 0, 1})); // drawn with fade 5
    while (rotozoom.draw_frame(machine)) {
    }
    EXPECT_EQ(machine.palette[1], (vga::PaletteEntry{15, 15, 63}));
    EXPECT_EQ(machine.palette[3], (vga::PaletteEntry{15, 15, 63}));
    EXPECT_EQ(machine.palette[2], (vga::PaletteEntry{0, 0, 0}));
    // The last call, which returned false, must not have moved the angle on.
    EXPECT_EQ(rotozoom.spin_angle, 254);
}

} // namespace
