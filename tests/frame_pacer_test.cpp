#include "player/session/frame_pacer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace player {
namespace {

using std::chrono::nanoseconds;

// Display refresh k of a display running at `hz`, counted from the first shown boundary.
Clock::time_point refresh_time(int64_t k, int hz) {
    return Clock::time_point{} + nanoseconds((k * 1'000'000'000 + hz - 1) / hz);
}

struct PacedRun {
    std::vector<int64_t> slots; // shown at each display refresh until the end
    double end_seconds = 0;     // when the end (the text screen) first reached the screen
};

// Drives a pacer as a viewer on a display of `hz` does: one choice per refresh.
std::optional<Rate> per_second(std::optional<int> fps) {
    if (!fps) return std::nullopt;
    return Rate{*fps, 1};
}

PacedRun run_at(std::optional<int> fps, int64_t count, int display_hz) {
    FramePacer pacer(per_second(fps), count);
    PacedRun run;
    for (int64_t k = 0;; ++k) {
        const Clock::time_point now = refresh_time(k, display_hz);
        const int64_t slot = pacer.choose(now);
        run.slots.push_back(slot);
        if (slot == count) {
            run.end_seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
            return run;
        }
        pacer.presented(slot, now);
    }
}

TEST(FramePacer, ShowsTheBoundaryDueAtEachRefreshInOrderAndTakesTheRightTime) {
    struct Case {
        int fps;
        int display_hz;
        int64_t count;
    };
    const Case cases[] = {
        {70, 60, 979},  {70, 70, 979},   {70, 144, 979}, {70, 60, 1100},
        {70, 70, 1100}, {70, 144, 1100}, {25, 60, 979},  {200, 144, 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps on a " << c.display_hz << " Hz display, "
                                        << c.count << " boundaries");
        const PacedRun run = run_at(c.fps, c.count, c.display_hz);
        for (std::size_t k = 0; k < run.slots.size(); ++k) {
            // The boundary whose slot holds the refresh's moment, never a later one.
            const int64_t due =
                std::min<int64_t>(static_cast<int64_t>(k) * c.fps / c.display_hz, c.count);
            ASSERT_EQ(run.slots[k], due) << "refresh " << k;
            if (k > 0) {
                ASSERT_GE(run.slots[k], run.slots[k - 1]);
            }
        }
        const double expected_seconds = static_cast<double>(c.count) / c.fps;
        EXPECT_NEAR(run.end_seconds, expected_seconds, 0.02 * expected_seconds);
        if (c.display_hz >= c.fps) {
            // A display at least as fast as the rate shows every boundary.
            for (int64_t slot = 0; slot < c.count; ++slot) {
                ASSERT_NE(std::find(run.slots.begin(), run.slots.end(), slot), run.slots.end())
                    << "boundary slot " << slot << " never shown";
            }
        }
    }
}

TEST(FramePacer, SeventyHertzDisplayShowsEachBoundaryOnce) {
    const PacedRun run = run_at(70, 979, 70);
    ASSERT_EQ(run.slots.size(), 980u);
    for (std::size_t k = 0; k < run.slots.size(); ++k) EXPECT_EQ(run.slots[k], int64_t(k));
}

TEST(FramePacer, AsFastAsPossibleShowsEachBoundaryInTurnWhateverTheClock) {
    FramePacer pacer(std::nullopt, 5);
    const Clock::time_point moment{};
    for (int64_t slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(pacer.choose(moment), slot);
        EXPECT_LE(pacer.next_due(), moment);
    }
    EXPECT_EQ(pacer.choose(moment), 5);
    EXPECT_EQ(pacer.next_due(), Clock::time_point::max()) << "nothing is due after the end";
    EXPECT_EQ(pacer.choose(moment + std::chrono::hours(1)), 5) << "the end is the last slot";
}

TEST(FramePacer, NextDueIsWhenTheFollowingBoundaryStarts) {
    FramePacer pacer(Rate{70, 1}, 979);
    const Clock::time_point start = Clock::time_point{} + std::chrono::seconds(5);
    EXPECT_EQ(pacer.choose(start), 0);
    EXPECT_EQ(pacer.next_due() - start, nanoseconds(14'285'715));
    // A viewer that wakes at the due time gets exactly that boundary.
    EXPECT_EQ(pacer.choose(pacer.next_due()), 1);
    // One that oversleeps skips ahead and never goes back.
    EXPECT_EQ(pacer.choose(start + std::chrono::milliseconds(100)), 7);
    EXPECT_EQ(pacer.choose(start + std::chrono::milliseconds(50)), 7);
}

TEST(FramePacer, CountsShownRepeatedSkippedAndLateFramesAndTheLargestGap) {
    FramePacer pacer(Rate{70, 1}, 979);
    const Clock::time_point start{};
    const auto at_ms = [&](int ms) { return start + std::chrono::milliseconds(ms); };
    pacer.presented(pacer.choose(at_ms(0)), at_ms(1));   // on time
    pacer.presented(pacer.choose(at_ms(5)), at_ms(5));   // the same boundary again
    pacer.presented(pacer.choose(at_ms(15)), at_ms(30)); // boundary 1 after boundary 2 was due
    pacer.presented(pacer.choose(at_ms(80)), at_ms(80)); // boundary 5, 50 ms after boundary 1
    pacer.seek(100, at_ms(90));                          // 6 to 99 are left, not skipped
    pacer.presented(pacer.choose(at_ms(90)), at_ms(90));
    const PlaybackStats& stats = pacer.stats();
    EXPECT_EQ(stats.displayed_frames, 5);
    EXPECT_EQ(stats.shown, 4);
    EXPECT_EQ(stats.skipped, 3) << "boundaries 2 to 4";
    EXPECT_EQ(stats.late_frames, 1);
    EXPECT_EQ(stats.largest_interval, std::chrono::milliseconds(50));
}

// Time paused is no interval between two boundaries, neither one stepped to while paused nor
// the next once playing again; boundaries passed by at the end are skipped too.
TEST(FramePacer, TheLargestGapLeavesPausedTimeOut) {
    FramePacer pacer(Rate{70, 1}, 10);
    const auto at_ms = [](int ms) { return Clock::time_point{} + std::chrono::milliseconds(ms); };
    pacer.presented(pacer.choose(at_ms(0)), at_ms(0));
    pacer.pause();
    pacer.seek(1, at_ms(5000)); // a step while paused
    pacer.presented(pacer.choose(at_ms(5000)), at_ms(5000));
    pacer.resume(at_ms(9000));
    pacer.presented(pacer.choose(at_ms(9020)), at_ms(9020)); // boundary 2, 20 ms on
    EXPECT_EQ(pacer.stats().largest_interval, std::chrono::milliseconds(20));
    pacer.presented(pacer.choose(at_ms(10000)), at_ms(10000)); // the end, 3 to 9 passed by
    EXPECT_EQ(pacer.stats().skipped, 7);
}
// The VGA's refresh as its clocks give it, exactly: a whole intro at mode 13h's rate takes
// 979 * 800 * 449 / 25,175,000 seconds, and hours of it do not overflow.
TEST(Rate, TheVgaRefreshIsExact) {
    EXPECT_NEAR(mode_13h_refresh.hz(), 70.0863, 0.0001);
    EXPECT_NEAR(mode_03h_refresh.hz(), 70.0866, 0.0001);
    const auto whole_intro = mode_13h_refresh.time_of(979);
    EXPECT_EQ(std::chrono::duration_cast<nanoseconds>(whole_intro).count(),
              (int64_t{979} * 800 * 449 * 1'000'000'000 + 25'175'000 - 1) / 25'175'000);
    EXPECT_EQ(mode_13h_refresh.due_index(whole_intro), 979);
    EXPECT_EQ(mode_13h_refresh.due_index(whole_intro - nanoseconds(1)), 978);
    const auto day = std::chrono::hours(24);
    EXPECT_EQ(mode_13h_refresh.due_index(day), int64_t{86400} * 25'175'000 / (800 * 449));
    EXPECT_EQ((Rate{70, 1}.scaled(2).hz()), 280);
    EXPECT_EQ((Rate{70, 1}.scaled(-1).hz()), 35);
}

// Times in a run as the page's status shows them, to the nearest tenth of a second.
TEST(Rate, ClockTextRoundsToTenths) {
    struct Row {
        Clock::duration time;
        std::string_view text;
    };
    const Row rows[] = {
        {Clock::duration::zero(), "0:00.0"},           {std::chrono::milliseconds(49), "0:00.0"},
        {std::chrono::milliseconds(50), "0:00.1"},     {std::chrono::milliseconds(9'960), "0:10.0"},
        {std::chrono::milliseconds(59'950), "1:00.0"}, {std::chrono::milliseconds(-5), "0:00.0"},
        {mode_13h_refresh.time_of(979), "0:14.0"},     {std::chrono::hours(2), "120:00.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(clock_text(row.time), row.text);
    }
}

// Pausing holds the slot, seeking moves it either way, and the clock goes on from there at the
// speed chosen.
TEST(FramePacer, PauseSeekAndSpeed) {
    FramePacer pacer(Rate{70, 1}, 979);
    const Clock::time_point start{};
    const auto at_ms = [&](int ms) { return start + std::chrono::milliseconds(ms); };
    EXPECT_EQ(pacer.choose(at_ms(0)), 0);
    EXPECT_EQ(pacer.choose(at_ms(1000)), 70);
    pacer.pause();
    EXPECT_EQ(pacer.choose(at_ms(5000)), 70);
    EXPECT_EQ(pacer.next_due(), Clock::time_point::max()) << "nothing is due while paused";
    pacer.seek(10, at_ms(5000));
    EXPECT_EQ(pacer.choose(at_ms(6000)), 10) << "a seek keeps the pause";
    pacer.resume(at_ms(6000));
    EXPECT_EQ(pacer.choose(at_ms(7000)), 80);
    pacer.set_speed(1, at_ms(7000));
    EXPECT_EQ(pacer.choose(at_ms(8000)), 220) << "twice the rate";
    pacer.set_speed(-2, at_ms(8000));
    EXPECT_EQ(pacer.choose(at_ms(10000)), 255) << "a quarter of it";
    pacer.set_speed(9, at_ms(10000));
    EXPECT_EQ(pacer.speed(), FramePacer::fastest);
    pacer.seek(5000, at_ms(10000));
    EXPECT_EQ(pacer.choose(at_ms(10000)), 979) << "the end is the last slot";
    EXPECT_TRUE(pacer.at_end());
    pacer.seek(978, at_ms(11000));
    EXPECT_FALSE(pacer.at_end());
    FramePacer starts_paused(Rate{70, 1}, 10, true);
    EXPECT_EQ(starts_paused.choose(at_ms(0)), 0);
    EXPECT_EQ(starts_paused.choose(at_ms(9000)), 0);
}

// Looping, the end is held for a while, counted from when it was reached, a seek to it or
// playing on there, and then the first slot comes again; paused, the end stays.
TEST(FramePacer, LoopingHoldsTheEndThenStartsAgain) {
    FramePacer pacer(Rate{70, 1}, 10, false, std::chrono::milliseconds(500));
    const auto at_ms = [](int ms) { return Clock::time_point{} + std::chrono::milliseconds(ms); };
    EXPECT_EQ(pacer.choose(at_ms(0)), 0);
    EXPECT_EQ(pacer.choose(at_ms(200)), 10);
    EXPECT_EQ(pacer.next_due(), at_ms(700));
    EXPECT_EQ(pacer.choose(at_ms(699)), 10);
    EXPECT_EQ(pacer.choose(at_ms(700)), 0);
    EXPECT_EQ(pacer.choose(at_ms(743)), 3) << "playing again from the start";
    pacer.seek(10, at_ms(800)); // End
    pacer.pause();
    EXPECT_EQ(pacer.choose(at_ms(5000)), 10);
    EXPECT_EQ(pacer.next_due(), Clock::time_point::max()) << "paused at the end";
    pacer.resume(at_ms(5000));
    EXPECT_EQ(pacer.choose(at_ms(5499)), 10);
    EXPECT_EQ(pacer.choose(at_ms(5500)), 0);
}

TEST(FramePacer, StatsLineNamesEveryFigureInWords) {
    struct Case {
        PlaybackStats stats;
        std::string line;
    };
    const Case cases[] = {
        {{979, 840, 139, 845, 3, std::chrono::microseconds(28'600)},
         "979 boundaries computed, 840 shown, 139 skipped; 845 frames drawn, 3 late; longest "
         "wait between two shown boundaries while playing 28.6 ms"},
        {{1, 1, 0, 1, 0, {}},
         "1 boundary computed, 1 shown, 0 skipped; 1 frame drawn, 0 late; longest wait between "
         "two shown boundaries while playing 0.0 ms"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(c.stats), c.line);
}

} // namespace
} // namespace player
