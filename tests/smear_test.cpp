/*
 * Checks the fading pass on small hand-made pictures and then on a real one. A pass gives each
 * pixel a quarter of the sum of itself and the three pixels below it, at offsets 319, 320 and 321
 * further on, so light fades and creeps upward. The last test feeds it the picture that the
 * circles leave behind.
 */
#include "intro/circles.h"
#include "intro/smear.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Entry i is 4 * i in each channel up to 15, which gives 60. Entry 16 would be 64, one more than
// the 63 a VGA channel can hold, and must be black.
TEST(Smear, GreyRampWithEntrySixteenBlack) {
    vga::Machine machine;
    machine.enter_graphics_mode();
    intro::Smear smear;
    smear.set_up(machine);
    EXPECT_EQ(machine.palette[16], (vga::PaletteEntry{0, 0, 0}));
    EXPECT_EQ(machine.palette[1], (vga::PaletteEntry{4, 4, 4}));
    EXPECT_EQ(machine.palette[15], (vga::PaletteEntry{60, 60, 60}));
    EXPECT_EQ(machine.palette[0], (vga::PaletteEntry{0, 0, 0}));
}

TEST(Smear, AllZeroStaysZero) {
    vga::Machine machine;
    machine.enter_graphics_mode();
    intro::Smear smear;
    ASSERT_TRUE(smear.draw_pass(machine));
    for (uint8_t byte : machine.video_memory) ASSERT_EQ(byte, 0);
}

// The lone 8 gives 8 / 4 = 2 at its own place and in the three pixels above that have it as a
// neighbour. The row above must read the old 8: had the bottom row been replaced first, 2 / 4
// would give 0 there. In the second pass the bottom pixel itself drops to 0.
TEST(Smear, ABottomPixelFadesAndCreepsUpward) {
    vga::Machine machine;
    machine.enter_graphics_mode();
    const int x = 100;
    auto at = [&](int px, int py) {
        return machine.video_memory[static_cast<std::size_t>(320 * py + px)];
    };
    machine.video_memory[320 * 199 + x] = 8;
    intro::Smear smear;
    smear.draw_pass(machine);
    EXPECT_EQ(at(x, 199), 2);
    for (int dx : {-1, 0, 1}) EXPECT_EQ(at(x + dx, 198), 2) << dx;
    EXPECT_EQ(at(x - 2, 198), 0);
    EXPECT_EQ(at(x + 2, 198), 0);
    smear.draw_pass(machine);
    EXPECT_EQ(at(x, 199), 0);
}

// One 8 at offset 640 serves both checks: it is 321 past offset 319 and 320 past offset 320, and
// each sum of 8 gives 2.
TEST(Smear, EdgeColumnsReadAcrossTheRowEnds) {
    vga::Machine machine;
    machine.enter_graphics_mode();
    // Pixel (319, 0) reads offset 319 + 321 = 640 as below-right: column 0 two rows down.
    machine.video_memory[640] = 8;
    intro::Smear smear;
    smear.draw_pass(machine);
    EXPECT_EQ(machine.video_memory[319], 2);
    // Pixel (0, 1) reads offset 320 + 319 = 639 as below-left: column 319 of its own row.
    EXPECT_EQ(machine.video_memory[320], 2);
}

// The four offsets are just those that pixel 0 sums. A wider sum would give 512 / 4 = 128 instead.
TEST(Smear, SumsWrapInEightBits) {
    vga::Machine machine;
    machine.enter_graphics_mode();
    for (std::size_t o : {0u, 319u, 320u, 321u}) machine.video_memory[o] = 128;
    intro::Smear smear;
    smear.draw_pass(machine);
    EXPECT_EQ(machine.video_memory[0], 0); // 512 mod 256 = 0
}

TEST(Smear, CirclesLastFrameIsBlackAfterPass47) {
    vga::Machine machine;
    machine.enter_graphics_mode();
    const auto tables = std::make_unique<intro::RingTables>();
    intro::Circles circles;
    while (circles.draw_frame(machine, *tables)) {
    }
    intro::Smear smear;
    smear.set_up(machine);
    auto all_zero = [&] {
        for (uint8_t byte : machine.video_memory) {
            if (byte != 0) return false;
        }
        return true;
    };
    // Comparing with passes >= 47 demands that the picture is not black too early and also that it
    // stays black through pass 64. The call that returns false is not counted.
    int passes = 0;
    while (smear.draw_pass(machine)) {
        ++passes;
        EXPECT_EQ(all_zero(), passes >= 47) << "after pass " << passes;
    }
    EXPECT_EQ(passes, 64);
}

} // namespace
