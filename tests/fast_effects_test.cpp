// Each effect's fast paths against its plain loop on pictures the run never shows.
#include "burn/burn.h"
#include "burn/burn_fast.h"
#include "display/code_path.h"
#include "intro/circles.h"
#include "intro/circles_fast.h"
#include "intro/rotozoom_fast.h"
#include "intro/smear_fast.h"
#include "intro/sort_wipe_fast.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Plain is left out because it is the reference the others are held against. Where it is the only
// path available the list is empty, and the loops over it make no comparison.
std::vector<vga::CodePath> fast_paths() {
    std::vector<vga::CodePath> paths;
    for (vga::CodePath code_path : vga::available_code_paths()) {
        if (code_path != vga::CodePath::plain) paths.push_back(code_path);
    }
    return paths;
}

std::string path_trace(vga::CodePath code_path) {
    return "path " + std::string(vga::code_path_name(code_path));
}

// Every byte of the window random, hidden bytes included, values from 0 to `largest`.
vga::Machine random_picture(uint32_t seed, int largest = 255) {
    vga::Machine machine;
    machine.enter_graphics_mode();
    // The seed is fixed, so with the same standard library each run draws the same picture and a
    // failure can be repeated.
    std::mt19937 random(seed);
    // The standard does not allow uint8_t as the distribution's type, so an int is drawn and
    // narrowed. `largest` must stay within 0 to 255 for the cast to keep its value.
    std::uniform_int_distribution<int> value(0, largest);
    for (uint8_t& byte : machine.video_memory) byte = static_cast<uint8_t>(value(random));
    return machine;
}

// Gives the lowest offset that differs, or -1, which no offset can be. The lowest one points at
// the place: in mode 13h's rows of 320 bytes, offset 643 is row 2, column 3.
int first_difference(const vga::Machine& a, const vga::Machine& b) {
    for (std::size_t i = 0; i < a.video_memory.size(); ++i) {
        if (a.video_memory[i] != b.video_memory[i]) return static_cast<int>(i);
    }
    return -1;
}

// Runs both steps from the same picture until the plain one ends, comparing at every step.
template <class PlainStep, class FastStep>
void expect_same_steps(const vga::Machine& start, PlainStep plain_step, FastStep fast_step) {
    // Each side draws on its own copy, as a step builds on the picture the last one left, and
    // `start` must serve the next code path unchanged.
    vga::Machine plain = start;
    vga::Machine fast = start;
    for (int step = 1;; ++step) {
        const bool plain_more = plain_step(plain);
        // Both sides must end at the same step. A failed ASSERT returns from this helper only, so
        // the caller's loop still goes on to the next code path.
        ASSERT_EQ(plain_more, fast_step(fast)) << "step " << step;
        ASSERT_EQ(first_difference(plain, fast), -1) << "step " << step;
        ASSERT_EQ(plain.palette, fast.palette) << "step " << step;
        // The break comes after the comparisons, so the picture and palette left by the last step
        // are checked too.
        if (!plain_more) break;
    }
}

// The frame test below gives the plain loop RingTables and the fast one RingRows, so this test
// tells a wrong table entry apart from a wrong loop.
TEST(RingRows, EveryEntryIsTheRingOfItsSumOfSquares) {
    const intro::RingTables tables;
    const intro::RingRows rings;
    for (int r = 0; r < intro::RingRows::size; ++r) {
        for (int c = 0; c < intro::RingRows::size; ++c) {
            // The cast keeps the low 16 bits of the sum, so both sides are compared at the index
            // ring() is given here.
            const auto sum =
                static_cast<uint16_t>(tables.square_table[static_cast<std::size_t>(r)] +
                                      tables.square_table[static_cast<std::size_t>(c)]);
            ASSERT_EQ(rings.row(r)[c], tables.ring(sum)) << "row " << r << ", column " << c;
        }
    }
}

TEST(FastCircles, AllFramesAgreeOverARandomPicture) {
    // Nothing outside the window may change.
    const intro::RingTables tables;
    const intro::RingRows rings;
    const vga::Machine start = random_picture(7);
    for (vga::CodePath code_path : fast_paths()) {
        SCOPED_TRACE(path_trace(code_path));
        // The effects carry their progress from frame to frame, so each code path gets a new pair
        // that starts at the first frame.
        intro::Circles plain_circles;
        intro::Circles fast_circles;
        expect_same_steps(
            start, [&](vga::Machine& m) { return plain_circles.draw_frame(m, tables); },
            [&](vga::Machine& m) { return draw_frame_fast(fast_circles, m, rings, code_path); });
    }
}

// Dense random bytes (sums wrap past 255), the run's small values, and sparse pixels where the
// skipping of zero blocks matters: block edges, the first and last visible byte, and a hidden
// byte read below the bottom row.
std::vector<std::pair<std::string, vga::Machine>> smear_pictures() {
    std::vector<std::pair<std::string, vga::Machine>> pictures;
    pictures.emplace_back("random bytes", random_picture(1));
    pictures.emplace_back("random 0 to 8", random_picture(2, 8));
    vga::Machine sparse;
    sparse.enter_graphics_mode();
    // 255 and 256 lie on either side of a multiple of 256, and 511 ends the second such block.
    // 63679 is 198 * 320 + 319, the last byte of the row above the bottom one, and 63999 ends the
    // bottom row.
    for (int offset : {0, 255, 256, 511, 30000, 63679, 63999})
        sparse.video_memory[static_cast<std::size_t>(offset)] = 200;
    pictures.emplace_back("sparse", sparse);
    vga::Machine hidden;
    hidden.enter_graphics_mode();
    // 64100 is 200 * 320 + 100, so column 100 of the first row below the 200 visible ones.
    hidden.video_memory[64100] = 255;
    pictures.emplace_back("one hidden byte", hidden);
    vga::Machine black;
    black.enter_graphics_mode();
    pictures.emplace_back("black", black);
    return pictures;
}

TEST(FastSmear, AllPassesAgreeOnAwkwardPictures) {
    for (const auto& [name, start] : smear_pictures()) {
        for (vga::CodePath code_path : fast_paths()) {
            SCOPED_TRACE(name + ", " + path_trace(code_path));
            intro::Smear plain_smear;
            intro::Smear fast_smear;
            // Declared outside the lambda so that one object goes through all passes of a run, and
            // inside the loops so that nothing in it reaches the next picture or path.
            intro::SmearBlocks blocks;
            expect_same_steps(
                start, [&](vga::Machine& m) { return plain_smear.draw_pass(m); },
                [&](vga::Machine& m) { return draw_pass_fast(fast_smear, blocks, m, code_path); });
        }
    }
}

TEST(FastRotozoom, All254AnglesAgree) {
    const vga::Machine start = random_picture(3);
    for (vga::CodePath code_path : fast_paths()) {
        SCOPED_TRACE(path_trace(code_path));
        intro::Rotozoom plain_rotozoom;
        intro::Rotozoom fast_rotozoom;
        expect_same_steps(
            start, [&](vga::Machine& m) { return plain_rotozoom.draw_frame(m); },
            [&](vga::Machine& m) { return draw_frame_fast(fast_rotozoom, m, code_path); });
        // Agreement alone would also hold if both sides stopped early, so the final angle is
        // checked as well.
        EXPECT_EQ(fast_rotozoom.spin_angle, 254);
    }
}

TEST(FastSortWipe, AllPassesAgreeOnRandomPictures) {
    for (uint32_t seed : {4u, 5u}) {
        const vga::Machine start = random_picture(seed);
        for (vga::CodePath code_path : fast_paths()) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + path_trace(code_path));
            intro::SortWipe plain_wipe;
            intro::SortWipe fast_wipe;
            expect_same_steps(
                start, [&](vga::Machine& m) { return plain_wipe.draw_pass(m); },
                [&](vga::Machine& m) { return draw_pass_fast(fast_wipe, m, code_path); });
        }
    }
}

TEST(FastBurn, AllFramesAgreeOverARandomPicture) {
    // Blocks whose v stays at 1 or below keep whatever they hold, here random bytes.
    const burn::FoldTables tables;
    // Both sides read the same FoldTables, so this compares the loops alone and says nothing about
    // the tables' own values.
    const vga::Machine start = random_picture(6);
    for (vga::CodePath code_path : fast_paths()) {
        SCOPED_TRACE(path_trace(code_path));
        burn::BurnEffect plain_burn;
        burn::BurnEffect fast_burn;
        expect_same_steps(
            start, [&](vga::Machine& m) { return plain_burn.draw_frame(m, tables); },
            [&](vga::Machine& m) { return draw_frame_fast(fast_burn, m, tables, code_path); });
    }
}

} // namespace
