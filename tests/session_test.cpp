// What the player knows of each program before running it, and the order in which the one
// driver calls a frame sink.
#include "player/app/framehash.h"
#include "player/export/drive.h"
#include "player/session/demo.h"
#include "player/session/playback.h"
#include "tests/support/golden.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace player {
namespace {

// A run played to its end is the measure for the facts kept with each demo: the number of
// boundaries the playback computed must equal boundary_count.
TEST(Demo, WhatThePlayerKnowsBeforehandHoldsForARealRun) {
    for (const Demo* demo : {&intro_demo, &burn_demo}) {
        SCOPED_TRACE(std::string(demo->name));
        Playback playback(*demo);
        playback.run_to_end();
        EXPECT_EQ(playback.computed(), demo->boundary_count);
        // Both sides are truth values, so this checks two ways: a demo marked as leaving a text
        // screen must end with one that differs from the blank screen, and one not so marked must
        // end with it blank.
        EXPECT_EQ(demo->leaves_text_screen,
                  playback.machine().text_screen != vga::Machine::blank_text_screen());
    }
}

// The phases start where the program's own boundaries say.
TEST(Demo, PhasesStartWhereTheRunSays) {
    for (const Demo* demo : {&intro_demo, &burn_demo}) {
        SCOPED_TRACE(std::string(demo->name));
        Playback playback(*demo);
        std::vector<int> starts;
        // Starts empty, and an empty optional differs from every phase, so boundary 1 is recorded
        // as the first start.
        std::optional<vga::Phase> phase;
        for (int number = 1; number <= demo->boundary_count; ++number) {
            const auto frame = playback.seek(number);
            if (frame->phase != phase) starts.push_back(number);
            phase = frame->phase;
        }
        EXPECT_EQ(starts, std::vector<int>(demo->phase_starts.begin(), demo->phase_starts.end()));
    }
}

// Seeking anywhere, back or forth, across kept states and after the end, gives the boundary a
// straight run gives, on every code path.
TEST(Playback, SeekingAnywhereGivesTheBoundaryOfAStraightRun) {
    for (const Demo* demo : {&intro_demo, &burn_demo}) {
        // Boundary n is line n - 1 here, because boundaries count from 1. The last line is the
        // text screen left at the end.
        const std::vector<std::string> golden = golden_lines(std::string(demo->name));
        for (const vga::CodePath code_path : vga::available_code_paths()) {
            SCOPED_TRACE(std::string(demo->name) + " on " +
                         std::string(vga::code_path_name(code_path)));
            Playback playback(*demo, code_path);
            const int last = demo->boundary_count;
            // The order matters: 500 to 10 jumps back, 10 to last - 2 far forward, 64 to 63 one
            // step back and 63 to 65 two steps forward. Each seek starts from where the one before
            // left the playback.
            for (const int number : {500, 10, last - 2, 1, 640, 64, 63, 65, last, 2, 129, 128}) {
                SCOPED_TRACE(number);
                const auto frame = playback.seek(number);
                // The frame is dereferenced next, so an absent one has to stop the test here.
                ASSERT_TRUE(frame);
                ASSERT_EQ(frame_line(playback.machine(), *frame),
                          golden[static_cast<std::size_t>(number - 1)]);
            }
            // Runs on from boundary 128, the last one sought, so the ending is checked after all
            // the jumping as well.
            playback.run_to_end();
            EXPECT_EQ(text_line(playback.machine()), golden.back());
            // The playback now stands at its end; both an early boundary and the last one must
            // still be reachable from there.
            for (const int number : {300, last}) {
                SCOPED_TRACE("after the end, " + std::to_string(number));
                EXPECT_EQ(frame_line(playback.machine(), *playback.seek(number)),
                          golden[static_cast<std::size_t>(number - 1)]);
            }
        }
    }
}

// Writes down each call as a word: the boundary's number, "end" or "finish".
class RecordingSink final : public FrameSink {
  public:
    void boundary(const vga::Machine&, const vga::FrameInfo& frame) override {
        calls.push_back(std::to_string(frame.number));
    }
    void end(const vga::Machine& machine) override {
        // The exit status is an optional, so a status of 0 also counts as an exit. The different
        // word makes the comparison fail if the end is announced before the program has exited.
        calls.push_back(machine.exit_status ? "end" : "end before the exit");
    }
    void finish() override { calls.push_back("finish"); }

    std::vector<std::string> calls;
};

TEST(FeedSink, BoundariesInOrderThenTheEndOnlyWhenReachedThenFinish) {
    struct Case {
        const Demo* demo;
        FrameSelection selection;
        std::vector<std::string> calls;
    };
    // With true as the third value the end is reported after the last boundary, with false only
    // finish follows. The selection 980 to 979 is empty: it gives no boundary but still the end
    // and finish.
    const Case cases[] = {
        {&intro_demo, {977, 979, true}, {"977", "978", "979", "end", "finish"}},
        {&intro_demo, {340, 342, false}, {"340", "341", "342", "finish"}},
        {&intro_demo, {980, 979, true}, {"end", "finish"}},
        {&burn_demo, {1, 2, false}, {"1", "2", "finish"}},
        {&burn_demo, {1100, 1100, true}, {"1100", "end", "finish"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.demo->name) + " " + std::to_string(c.selection.first) + "-" +
                     std::to_string(c.selection.last));
        RecordingSink sink;
        feed_sink(*c.demo, vga::fastest_code_path(), c.selection, sink, false);
        EXPECT_EQ(sink.calls, c.calls);
    }
}

// A sink that fails at a boundary is told nothing more: no end, no finish.
TEST(FeedSink, AFailingSinkIsToldNothingMore) {
    // Boundaries 1 and 2 pass quietly and the third throws. ADD_FAILURE records a failure without
    // throwing, so a wrong later call is reported even though the expected exception still
    // arrives.
    struct Failing final : FrameSink {
        void boundary(const vga::Machine&, const vga::FrameInfo& frame) override {
            if (frame.number == 3) throw std::runtime_error("full");
        }
        void end(const vga::Machine&) override { ADD_FAILURE() << "end after a failure"; }
        void finish() override { ADD_FAILURE() << "finish after a failure"; }
    } sink;
    // The whole run is selected, so a driver that carried on after the exception would have
    // further calls to make.
    EXPECT_THROW(feed_sink(burn_demo, vga::fastest_code_path(), burn_demo.whole_run(), sink, false),
                 std::runtime_error);
}

} // namespace
} // namespace player
