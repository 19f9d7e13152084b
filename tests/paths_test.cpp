// Every fast path against the plain one over both whole programs, boundary by boundary.
#include "burn/burn.h"
#include "display/code_path.h"
#include "intro/intro.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using MakeProgram = std::unique_ptr<vga::Program> (*)(vga::CodePath);

// One program to compare: a function that builds it for a given path, and the number of boundaries
// it must produce.
struct ProgramCase {
    const char* name;
    MakeProgram make;
    int boundary_count;
};

// The lambdas capture nothing and so convert to plain function pointers. They need the written
// return type, because make_unique alone would give a pointer to the derived class and the
// conversion would fail.
const ProgramCase programs[] = {
    {"intro",
     [](vga::CodePath code_path) -> std::unique_ptr<vga::Program> {
         return std::make_unique<intro::Intro>(code_path);
     },
     intro::boundary_count},
    {"burn",
     [](vga::CodePath code_path) -> std::unique_ptr<vga::Program> {
         return std::make_unique<burn::Burn>(code_path);
     },
     burn::boundary_count},
};

// The first offset where the two windows differ, or -1.
int first_difference(const vga::Machine& a, const vga::Machine& b) {
    for (std::size_t i = 0; i < a.video_memory.size(); ++i) {
        if (a.video_memory[i] != b.video_memory[i]) return static_cast<int>(i);
    }
    return -1;
}

// Runs two copies of a program in step, each on its own machine, and compares them after each
// advance. A difference is therefore reported at the boundary where it first shows, not at the end
// of the run.
TEST(Paths, EveryBoundaryOfBothProgramsAgreesWithThePlainPath) {
    for (const ProgramCase& program : programs) {
        for (vga::CodePath code_path : vga::available_code_paths()) {
            if (code_path == vga::CodePath::plain) continue;
            SCOPED_TRACE(std::string(program.name) + " on the " +
                         std::string(vga::code_path_name(code_path)) + " path");
            vga::Machine plain_machine;
            vga::Machine fast_machine;
            const auto plain = program.make(vga::CodePath::plain);
            const auto fast = program.make(code_path);
            int boundaries = 0;
            for (;;) {
                const auto expected = plain->advance(plain_machine);
                const auto actual = fast->advance(fast_machine);
                // Both must finish at the same step. This has to come before the values are read,
                // and it lets the break below test just one of them.
                ASSERT_EQ(expected.has_value(), actual.has_value()) << "after " << boundaries;
                if (!expected) break;
                ++boundaries;
                ASSERT_EQ(expected->number, actual->number);
                ASSERT_EQ(expected->phase, actual->phase) << "boundary " << boundaries;
                // Comparing through first_difference makes a failure print the offset instead of
                // the whole memory.
                ASSERT_EQ(first_difference(plain_machine, fast_machine), -1)
                    << "video_memory differs at boundary " << boundaries;
                ASSERT_EQ(plain_machine.palette, fast_machine.palette)
                    << "palette differs at boundary " << boundaries;
            }
            // Two runs that stopped early together would still agree, so the count is checked
            // against the program's own.
            EXPECT_EQ(boundaries, program.boundary_count);
            // Text screen, cursor, mode and exit status are compared once, as the programs left
            // them.
            EXPECT_EQ(plain_machine.text_screen, fast_machine.text_screen);
            EXPECT_EQ(plain_machine.cursor_row, fast_machine.cursor_row);
            EXPECT_EQ(plain_machine.cursor_column, fast_machine.cursor_column);
            EXPECT_EQ(plain_machine.mode, fast_machine.mode);
            EXPECT_EQ(plain_machine.exit_status, fast_machine.exit_status);
        }
    }
}

// This needs a processor with at least one path besides the plain one. It also keeps the
// comparison above from passing with nothing to compare.
TEST(Paths, TheFastestPathIsAvailableAndPlainComesFirst) {
    const auto paths = vga::available_code_paths();
    // Calling front on an empty list would be undefined, hence the ASSERT.
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), vga::CodePath::plain);
    EXPECT_NE(std::find(paths.begin(), paths.end(), vga::fastest_code_path()), paths.end());
    EXPECT_NE(vga::fastest_code_path(), vga::CodePath::plain);
}

} // namespace
