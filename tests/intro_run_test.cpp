/*
 * Runs the intro from its first frame to its last on an emulated VGA machine and checks what it
 * leaves there. Every test builds its own program and machine, then calls advance either until it
 * returns no frame or a counted number of times. Results are read from the returned frame info and
 * from the machine's palette, video memory, mode and text screen. The call that returns no frame
 * is also the one that switches to text mode, so anything about the graphics has to be checked
 * before it.
 */
#include "intro/intro.h"
#include "intro/tables.h"
#include "player/app/framehash.h"
#include "tests/support/golden.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

TEST(IntroRun, PhasesInOrderWithTheirBoundaryCounts) {
    vga::Machine machine;
    intro::Intro program;
    std::vector<std::pair<vga::Phase, int>> runs;
    int expected_number = 0;
    while (auto frame = program.advance(machine)) {
        ASSERT_EQ(frame->number, ++expected_number);
        // Folds the frames into (phase, length) pairs. A phase that came back later would open a
        // new pair and fail the comparison below.
        if (runs.empty() || runs.back().first != frame->phase) runs.push_back({frame->phase, 0});
        ++runs.back().second;
    }
    // The lengths add up to 979: smear starts at frame 341, rotozoom at 405 and sort_wipe at 659.
    const std::vector<std::pair<vga::Phase, int>> expected{{vga::Phase::circles, 340},
                                                           {vga::Phase::smear, 64},
                                                           {vga::Phase::rotozoom, 254},
                                                           {vga::Phase::sort_wipe, 321}};
    EXPECT_EQ(runs, expected);
    EXPECT_EQ(expected_number, intro::boundary_count);
    EXPECT_FALSE(program.advance(machine));
}

TEST(IntroRun, GraphicsRunMaskedAndTheTextScreenIsWrittenOnlyAtTheEnd) {
    vga::Machine machine;
    machine.text_screen.fill(0xEE); // whatever the intro was started from
    intro::Intro program;
    std::optional<vga::FrameInfo> last;
    while (auto frame = program.advance(machine)) {
        last = frame;
        ASSERT_TRUE(machine.interrupts_masked) << frame->number;
        ASSERT_EQ(machine.mode, vga::VideoMode::graphics_13h);
        ASSERT_FALSE(machine.exit_status);
        // Bytes 0 and 3999 are the two ends of an 80 x 25 screen with two bytes per cell.
        ASSERT_EQ(machine.text_screen[0], 0xEE) << frame->number;
        ASSERT_EQ(machine.text_screen[3999], 0xEE) << frame->number;
    }
    EXPECT_FALSE(machine.interrupts_masked);
    EXPECT_EQ(machine.mode, vga::VideoMode::text_03h);
    EXPECT_EQ(machine.exit_status, std::optional<uint8_t>(0));
}

TEST(IntroRun, TheLastPictureIsAllBlack) {
    vga::Machine machine;
    intro::Intro program;
    for (int i = 0; i < intro::boundary_count; ++i) program.advance(machine);
    for (std::size_t o = 0; o < 64000; ++o) {
        // Compares colours through the palette, so a pixel may hold any index whose entry is
        // black.
        ASSERT_EQ(machine.palette[machine.video_memory[o]], (vga::PaletteEntry{0, 0, 0})) << o;
    }
}

TEST(IntroRun, CreditsScreen) {
    vga::Machine machine;
    intro::Intro program;
    while (program.advance(machine)) {
    }
    EXPECT_EQ(machine.cursor_row, 12);
    EXPECT_EQ(machine.cursor_column, 0);
    for (int row = 0; row < vga::text_rows; ++row) {
        SCOPED_TRACE(row);
        std::string line;
        for (int column = 0; column < vga::text_columns; ++column) {
            line += static_cast<char>(machine.text_character(row, column));
            ASSERT_EQ(machine.text_attribute(row, column), 0x07);
        }
        // The credits are 40 columns wide and sit in the middle of the 80-column row, 20 spaces on
        // either side; rows from 10 down are blank.
        const std::string credits = row < 10
                                        ? std::string(intro::credits_text.begin() + 40 * row,
                                                      intro::credits_text.begin() + 40 * row + 40)
                                        : std::string(40, ' ');
        EXPECT_EQ(line, std::string(20, ' ') + credits + std::string(20, ' '));
    }
}

TEST(IntroRun, TwoMachinesRunSideBySide) {
    const std::vector<std::string> golden = golden_lines("intro");
    vga::Machine ahead_machine;
    vga::Machine behind_machine;
    intro::Intro ahead;
    intro::Intro behind;
    // Puts the two runs in different phases, frame 501 beside frame 1, so state shared between
    // instances would spoil one of the hashes.
    for (int i = 0; i < 500; ++i) ahead.advance(ahead_machine);
    for (;;) {
        const auto ahead_frame = ahead.advance(ahead_machine);
        const auto behind_frame = behind.advance(behind_machine);
        if (!behind_frame) break;
        ASSERT_EQ(player::frame_line(behind_machine, *behind_frame),
                  golden[static_cast<std::size_t>(behind_frame->number - 1)]);
        // The run ahead has 479 frames left and finishes first. It is still advanced on the later
        // passes, where it must go on returning no frame.
        if (ahead_frame) {
            ASSERT_EQ(player::frame_line(ahead_machine, *ahead_frame),
                      golden[static_cast<std::size_t>(ahead_frame->number - 1)]);
        }
    }
}

} // namespace
