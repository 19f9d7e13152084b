/*
 * Runs each demo from start to end on the fastest code path and compares one line of text per
 * frame with a stored list. A single machine goes through all the advance calls, so the frames
 * have to be taken in order. When advance has no more frames, the number of lines used and the
 * text screen are checked.
 */
#include "player/app/framehash.h"
#include "player/session/demo.h"
#include "tests/support/golden.h"
#include "tests/support/pictures.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Runs a whole program against its golden framehash file; the first frame that differs
// is written as NAME-N-actual.png so it can be looked at.
void expect_golden(const player::Demo& demo) {
    const std::vector<std::string> golden = golden_lines(std::string(demo.name));
    // One line for each boundary and a last one for the text screen, so 980 for the intro's 979.
    ASSERT_EQ(golden.size(), static_cast<std::size_t>(demo.boundary_count + 1));
    vga::Machine machine;
    auto program = demo.make(vga::fastest_code_path());
    std::size_t line = 0;
    while (auto frame = program->advance(machine)) {
        ASSERT_LT(line, golden.size() - 1);
        const std::string actual = player::frame_line(machine, *frame);
        if (actual != golden[line]) {
            const std::string path = std::string(ACTUAL_DIR) + "/" + std::string(demo.name) + "-" +
                                     std::to_string(frame->number) + "-actual.png";
            test_support::write_png_file(path, player::graphics_picture(machine));
            FAIL() << "boundary " << frame->number << " differs, written to " << path
                   << "\n  expected " << golden[line] << "\n  actual   " << actual;
        }
        ++line;
    }
    EXPECT_EQ(line, golden.size() - 1);
    EXPECT_EQ(player::text_line(machine), golden.back());
}

TEST(Golden, WholeIntro) {
    expect_golden(player::intro_demo);
}
TEST(Golden, WholeBurn) {
    expect_golden(player::burn_demo);
}

} // namespace
