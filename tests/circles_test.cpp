/*
 * Checks the ring lookup tables against computed squares and roots, then the motion and pixels of
 * the circles drawn from them. One set of tables is built on first use and shared by the tests,
 * while each drawing test has its own machine and Circles object. Each draw_frame call that
 * returns true is a drawn frame; false ends the loops.
 */
#include "intro/circles.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

const intro::RingTables& tables() {
    static const auto built = std::make_unique<intro::RingTables>();
    return *built;
}

TEST(RingTables, SquareTableHoldsSquaredDistancesFromTheCentre) {
    const auto& square = tables().square_table;
    EXPECT_EQ(square[0], 25600);
    EXPECT_EQ(square[160], 0);
    EXPECT_EQ(square[319], 25281);
    for (int k = 0; k < 320; ++k)
        ASSERT_EQ(square[static_cast<std::size_t>(k)], (k - 160) * (k - 160));
}

TEST(RingTables, RingBandsAreFourUnitsWide) {
    // The value is bit 4 of the whole part of the root of n + 1: n = 14 has root 3 and gives 0, n
    // = 15 has root 4 and gives 4, and n = 63 has root 8 and gives 0 again.
    const struct {
        int first;
        int last;
        uint8_t value;
    } bands[] = {{0, 14, 0}, {15, 62, 4}, {63, 142, 0}, {143, 254, 4}};
    for (const auto& band : bands) {
        SCOPED_TRACE(band.first);
        for (int n = band.first; n <= band.last; ++n)
            ASSERT_EQ(tables().ring_table[static_cast<std::size_t>(n)], band.value) << n;
    }
}

TEST(RingTables, TheRunningEstimateSettlesOnTheRootOfNPlusOne) {
    for (uint32_t n = 0; n < intro::ring_table_size; ++n) {
        ASSERT_EQ(tables().ring_table[n], intro::ring_value(n)) << n;
        const auto root = static_cast<uint32_t>(std::sqrt(static_cast<double>(n + 1)));
        ASSERT_EQ(intro::ring_value(n), root & 4) << n;
    }
}

TEST(RingTables, LookupsPastTheEndCarryTheRingsOn) {
    // 32760 + 1 is exactly 181 squared, so this entry catches a root that comes out one too small.
    for (uint16_t n : {uint16_t{32500}, uint16_t{32760}, uint16_t{32761}, uint16_t{33137}}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(tables().ring(n), static_cast<uint8_t>(static_cast<int>(std::sqrt(n + 1.0)) & 4));
    }
    EXPECT_EQ(tables().ring(32499), tables().ring_table[32499]);
}

TEST(Circles, FirstAndLastFrameState) {
    vga::Machine machine;
    machine.enter_graphics_mode();
    intro::Circles circles;
    ASSERT_TRUE(circles.draw_frame(machine, tables()));
    EXPECT_EQ(circles.frame_count, 11);
    EXPECT_EQ(circles.swing_a, 9);
    EXPECT_EQ(circles.swing_b, 9);

    // The frame drawn above counts as the first, and its swings start the extremes.
    int frames = 1;
    int16_t lowest_a = circles.swing_a, highest_a = circles.swing_a;
    int16_t lowest_b = circles.swing_b, highest_b = circles.swing_b;
    while (circles.draw_frame(machine, tables())) {
        ++frames;
        lowest_a = std::min(lowest_a, circles.swing_a);
        highest_a = std::max(highest_a, circles.swing_a);
        lowest_b = std::min(lowest_b, circles.swing_b);
        highest_b = std::max(highest_b, circles.swing_b);
    }
    EXPECT_EQ(frames, 340);
    EXPECT_EQ(circles.frame_count, 350);
    EXPECT_EQ(lowest_a, -16);
    EXPECT_EQ(highest_a, 21);
    EXPECT_EQ(lowest_b, -21);
    EXPECT_EQ(highest_b, 16);
}

TEST(Circles, SwingsReverseOnlyAfterPassingTheirBound) {
    vga::Machine machine;
    intro::Circles circles;
    circles.swing_a = 21;
    circles.swing_a_step = 1;
    circles.swing_b = -21;
    circles.swing_b_step = -1;
    circles.draw_frame(machine, tables());
    // A swing of 21 is past the bound of 20, so the step turns round before it is added. At
    // exactly 20, tried below, it still goes on to 21.
    EXPECT_EQ(circles.swing_a, 20);
    EXPECT_EQ(circles.swing_b, -20);
    circles.swing_a = 20;
    circles.swing_a_step = 1;
    circles.draw_frame(machine, tables());
    EXPECT_EQ(circles.swing_a, 21);
}

TEST(Circles, EveryFrameDrawsRingValuesInsideTheWindowOnly) {
    vga::Machine machine;
    machine.enter_graphics_mode();
    intro::Circles circles;
    while (circles.draw_frame(machine, tables())) {
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint8_t value = machine.video_memory[static_cast<std::size_t>(320 * y + x)];
                if (x < 45 || x > 274) {
                    ASSERT_EQ(value, 0) << x << "," << y;
                } else {
                    // A single ring value is 0 or 4; 8 is the sum of two.
                    ASSERT_TRUE(value == 0 || value == 4 || value == 8) << x << "," << y;
                }
            }
        }
    }
    // The 1,536 bytes behind the 320 x 200 screen must stay untouched by the whole run.
    for (std::size_t o = 64000; o < 65536; ++o) ASSERT_EQ(machine.video_memory[o], 0);
}

} // namespace
