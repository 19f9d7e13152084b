/*
 * Holds the burn effect to fixed numbers on three levels: its stored tables and palette, the rule
 * that turns a block's height into a colour, and whole runs. count_run replays the block
 * arithmetic for t from -549 to 550 without a machine and tallies each frame; BurnRun keeps those
 * tallies for its tests, which look frames up by t. The last test steps the program itself and
 * checks its frame numbers and the state it leaves behind.
 */
#include "burn/burn.h"
#include "burn/tables.h"
#include "tests/support/table_rules.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(BurnTables, StoredWavesFollowTheirRules) {
    for (int i = 0; i < 320; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(burn::burn_sine[static_cast<std::size_t>(i)],
                  static_cast<int>(std::trunc(50 + 50 * std::sin(2 * table_pi * i / 128))));
        EXPECT_EQ(burn::burn_cosine[static_cast<std::size_t>(i)],
                  static_cast<int>(std::trunc(50 + 50 * std::cos(2 * table_pi * i / 128))));
    }
    // These values pin the truncation and a table_pi slightly under pi: at 32 the crest falls just
    // short of 100 and is cut to 99, and at 128, almost a full turn, the sine is still a little
    // negative, which gives 49 instead of 50.
    const std::pair<int, int> sine_values[] = {{0, 50}, {16, 85}, {32, 99}, {160, 99}, {288, 99},
                                               {96, 0}, {224, 0}, {64, 50}, {128, 49}, {256, 49}};
    for (const auto& [index, value] : sine_values)
        EXPECT_EQ(burn::burn_sine[static_cast<std::size_t>(index)], value) << index;
    const std::pair<int, int> cosine_values[] = {{0, 100}, {1, 99},   {128, 99}, {256, 99},
                                                 {32, 50}, {160, 50}, {64, 0},   {319, 0}};
    for (const auto& [index, value] : cosine_values) {
        EXPECT_EQ(burn::burn_cosine[static_cast<std::size_t>(index)], value) << index;
    }
}

TEST(BurnTables, FoldedTablesGoThroughBurnSine) {
    const burn::FoldTables tables;
    bool cosine_fold_differs = false;
    for (std::size_t i = 0; i < 320; ++i) {
        ASSERT_EQ(tables.fold_sine[i],
                  burn::burn_sine[static_cast<std::size_t>(burn::burn_sine[i])]);
        ASSERT_EQ(tables.fold_cosine[i],
                  burn::burn_sine[static_cast<std::size_t>(burn::burn_cosine[i])]);
        // The two readings must differ somewhere, or the assertion above could not tell them
        // apart. At i = 0 the cosine is 100, where the sine table holds 0 and the cosine table 59.
        cosine_fold_differs |= tables.fold_cosine[i] !=
                               burn::burn_cosine[static_cast<std::size_t>(burn::burn_cosine[i])];
    }
    EXPECT_TRUE(cosine_fold_differs);
}

TEST(FirePalette, EndsWithBrownsOverTheFirstWhites) {
    vga::Machine machine;
    machine.enter_graphics_mode();
    burn::load_fire_palette(machine);
    // The cases sit at the seams between the colour ramps. Red in the browns is 20 + index and
    // green is half of that rounded down, so index 9 gives 29 and 14; from index 10 blue is 64 -
    // index.
    const struct {
        int index = 0;
        vga::PaletteEntry colour;
    } cases[] = {{0, {0, 0, 0}},     {1, {21, 10, 0}},  {2, {22, 11, 0}},  {9, {29, 14, 0}},
                 {10, {63, 63, 54}}, {63, {63, 63, 1}}, {64, {63, 63, 0}}, {127, {63, 0, 0}},
                 {128, {63, 2, 2}},  {191, {32, 2, 2}}, {192, {31, 3, 3}}, {255, {0, 3, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(machine.palette[static_cast<std::size_t>(c.index)], c.colour);
    }
}

TEST(BurnBlocks, ValueRule) {
    EXPECT_EQ(burn::block_value(1), std::nullopt);
    EXPECT_EQ(burn::block_value(-530), std::nullopt);
    EXPECT_EQ(burn::block_value(2), std::optional<uint8_t>(1));
    EXPECT_EQ(burn::block_value(3), std::optional<uint8_t>(1));
    // Heights are halved up to 511 and black from there on. It is not a plain cut to a byte: half
    // of 1150 is 575, which would wrap to 63, yet 0 is expected.
    EXPECT_EQ(burn::block_value(511), std::optional<uint8_t>(255));
    EXPECT_EQ(burn::block_value(512), std::optional<uint8_t>(0));
    EXPECT_EQ(burn::block_value(1150), std::optional<uint8_t>(0));
}

// What each frame of the run does to its 16,000 blocks.
struct FrameCounts {
    int16_t t = 0;
    int coloured = 0;
    int black = 0;
    int kept = 0;
    // The extremes start at the opposite ends of the type, so the first block replaces both.
    int16_t lowest_v = INT16_MAX;
    int16_t highest_v = INT16_MIN;
    int coloured_outside_top_left = 0;
    // One above the largest byte: a frame without coloured blocks keeps 256.
    int lowest_colour = 256;
    int coloured_outside_bottom_right = 0; // j < 50 or k < 99
    // Unlike the other counts this one runs on from frame to frame: blocks written at least once
    // since the start.
    int written_so_far = 0;
};

std::vector<FrameCounts> count_run() {
    const burn::FoldTables tables;
    std::vector<FrameCounts> frames;
    std::vector<bool> written(16000);
    int written_count = 0;
    for (int t = -549; t <= 550; ++t) {
        FrameCounts counts;
        counts.t = static_cast<int16_t>(t);
        for (int j = 0; j < 100; ++j) {
            for (int k = 0; k < 160; ++k) {
                const int16_t v = burn::block_v(tables, counts.t, j, k);
                counts.lowest_v = std::min(counts.lowest_v, v);
                counts.highest_v = std::max(counts.highest_v, v);
                const auto value = burn::block_value(v);
                if (!value) {
                    ++counts.kept;
                    continue;
                }
                // Marked before the test for black, because painting a block black writes it too.
                if (!written[static_cast<std::size_t>(160 * j + k)]) {
                    written[static_cast<std::size_t>(160 * j + k)] = true;
                    ++written_count;
                }
                if (*value == 0) {
                    ++counts.black;
                    continue;
                }
                ++counts.coloured;
                counts.lowest_colour = std::min<int>(counts.lowest_colour, *value);
                counts.coloured_outside_top_left += j >= 10 || k >= 10;
                counts.coloured_outside_bottom_right += j < 50 || k < 99;
            }
        }
        counts.written_so_far = written_count;
        frames.push_back(counts);
    }
    return frames;
}

class BurnRun : public testing::Test {
  protected:
    static const std::vector<FrameCounts>& frames() {
        // Counted on first use and then shared, since a run evaluates 1,100 x 16,000 = 17.6
        // million blocks.
        static const std::vector<FrameCounts> counted = count_run();
        return counted;
    }
    // Element 0 is t = -549 and element 1099 is t = 550; a t outside that range is not checked
    // for.
    static const FrameCounts& at(int t) { return frames()[static_cast<std::size_t>(t + 549)]; }
};

TEST_F(BurnRun, FirstFrameColoursTheBottomRightCorner) {
    EXPECT_EQ(at(-549).coloured, 351);
    EXPECT_EQ(at(-549).black, 0);
    EXPECT_EQ(at(-549).coloured_outside_bottom_right, 0);
}

TEST_F(BurnRun, BlackArrivesAtMinus79AndEveryBlockIsWrittenByMinus45) {
    for (int t = -549; t < -79; ++t) ASSERT_EQ(at(t).black, 0) << t;
    EXPECT_EQ(at(-79).black, 14);
    EXPECT_LT(at(-46).written_so_far, 16000);
    EXPECT_EQ(at(-45).written_so_far, 16000);
    EXPECT_GT(at(-11).kept, 0);
    for (int t = -10; t <= 550; ++t) ASSERT_EQ(at(t).kept, 0) << t;
}

TEST_F(BurnRun, TheEndGoesBlackWithALastFlickerInTheTopLeft) {
    for (int t = 468; t <= 485; ++t) EXPECT_EQ(at(t).coloured, 0) << t;
    for (int t = 486; t <= 497; ++t) {
        SCOPED_TRACE(t);
        EXPECT_GE(at(t).coloured, 1);
        EXPECT_LE(at(t).coloured, 8);
        // A value of 247 or more means a height from 494 to 511, just below where black begins.
        EXPECT_GE(at(t).lowest_colour, 247);
        EXPECT_EQ(at(t).coloured_outside_top_left, 0);
    }
    for (int t = 498; t <= 550; ++t) EXPECT_EQ(at(t).coloured, 0) << t;
    // The lowest height is already beyond 511, so the final frame is black throughout.
    EXPECT_GE(at(550).lowest_v, 561);
}

TEST_F(BurnRun, HeightsStayWithinSixteenBits) {
    int16_t lowest = INT16_MAX;
    int16_t highest = INT16_MIN;
    for (const FrameCounts& frame : frames()) {
        lowest = std::min(lowest, frame.lowest_v);
        highest = std::max(highest, frame.highest_v);
    }
    // The same two extremes are fed to block_value in the ValueRule test, so its samples span the
    // heights a run can reach.
    EXPECT_GE(lowest, -530);
    EXPECT_LE(highest, 1150);
}

TEST(BurnProgram, RunsElevenHundredFramesThenReturnsToTextMode) {
    vga::Machine machine;
    burn::Burn program;
    int frames = 0;
    while (auto frame = program.advance(machine)) {
        ASSERT_EQ(frame->phase, vga::Phase::burn);
        // Frames are numbered from 1 without gaps, so after the loop the count is also the last
        // number.
        ASSERT_EQ(frame->number, ++frames);
        ASSERT_FALSE(machine.interrupts_masked);
    }
    EXPECT_EQ(frames, burn::boundary_count);
    EXPECT_EQ(machine.mode, vga::VideoMode::text_03h);
    EXPECT_EQ(machine.text_screen, vga::Machine::blank_text_screen());
    EXPECT_EQ(machine.cursor_row, 0);
    EXPECT_EQ(machine.exit_status, std::optional<uint8_t>(0));
}

} // namespace
