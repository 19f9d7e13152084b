/*
 * Checks a wipe that sorts neighbouring pixels pass by pass, the smaller value moving left, while
 * 255 is held at the left edge and 0 at the right. Single pairs show the exchange, and random
 * pictures show the edges after each pass and the final pattern, which does not depend on the
 * starting picture.
 */
#include "intro/sort_wipe.h"

#include <gtest/gtest.h>
#include <random>

namespace {

uint8_t at(const vga::Machine& machine, int x, int y) {
    return machine.video_memory[static_cast<std::size_t>(320 * y + x)];
}

// The values 1 to 3 differ from the 0 and 255 of the edges, so a leftover picture pixel would show
// up in the checks. The same seed gives the same picture again. The distribution draws int because
// the standard does not allow uint8_t there.
vga::Machine random_picture(unsigned seed) {
    vga::Machine machine;
    machine.enter_graphics_mode();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(1, 3);
    for (std::size_t o = 0; o < 64000; ++o)
        machine.video_memory[o] = static_cast<uint8_t>(value(random));
    return machine;
}

TEST(SortWipe, EqualNeighboursExchangeAndOnlyAStrictlySmallerLeftStays) {
    const struct {
        uint8_t left, right, left_after, right_after;
    } cases[] = {{3, 1, 1, 3}, {1, 3, 1, 3}, {2, 2, 2, 2}};
    for (const auto& c : cases) {
        // Names a failing pair by its two digits, 3 and 1 as 31.
        SCOPED_TRACE(int(c.left) * 10 + c.right);
        vga::Machine machine;
        machine.video_memory[100] = c.left;
        machine.video_memory[101] = c.right;
        intro::SortWipe wipe;
        wipe.draw_pass(machine);
        EXPECT_EQ(machine.video_memory[100], c.left_after);
        EXPECT_EQ(machine.video_memory[101], c.right_after);
    }
}

TEST(SortWipe, EdgesAfterEveryPass) {
    vga::Machine machine = random_picture(1);
    intro::SortWipe wipe;
    wipe.set_up(machine);
    EXPECT_EQ(machine.palette[255], (vga::PaletteEntry{0, 0, 0}));
    int passes = 0;
    while (wipe.draw_pass(machine)) {
        ++passes;
        for (int y = 0; y < 200; ++y) {
            ASSERT_EQ(at(machine, 0, y), 255) << passes;
            ASSERT_EQ(at(machine, 319, y), 0) << passes;
        }
        // The bottom row has its alternating pattern from the first pass on, unlike the rows
        // above, which reach theirs only by sorting.
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(at(machine, x, 199), x % 2 == 0 ? 255 : 0) << passes;
        ASSERT_EQ(machine.video_memory[64000], 0);
        ASSERT_EQ(machine.video_memory[65535], 0);
    }
    // The call that returns false ends the loop without being counted.
    EXPECT_EQ(passes, 321);
}

TEST(SortWipe, AnyPictureEndsInTheSameBlackPicture) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        vga::Machine machine = random_picture(seed);
        intro::SortWipe wipe;
        wipe.set_up(machine);
        while (wipe.draw_pass(machine)) {
        }
        // Row 199 has its own pattern and is checked below. In the other rows 255 stands in
        // columns 0 and 1 and the 158 odd columns from 3 to 317, 160 in all, and 0 fills the other
        // 160, so no picture value is left.
        for (int y = 0; y < 199; ++y) {
            ASSERT_EQ(at(machine, 0, y), 255);
            ASSERT_EQ(at(machine, 1, y), 255);
            for (int x = 2; x <= 318; x += 2) ASSERT_EQ(at(machine, x, y), 0) << x << "," << y;
            for (int x = 3; x <= 317; x += 2) ASSERT_EQ(at(machine, x, y), 255) << x << "," << y;
            ASSERT_EQ(at(machine, 319, y), 0);
        }
        for (int x = 0; x < 320; ++x) ASSERT_EQ(at(machine, x, 199), x % 2 == 0 ? 255 : 0);
        for (std::size_t o = 64000; o < 65536; ++o) ASSERT_EQ(machine.video_memory[o], 0);
    }
}

} // namespace
