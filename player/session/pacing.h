#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace player {

using Clock = std::chrono::steady_clock;

// One boundary per refresh of mode 13h.
constexpr int vga_refresh_hz = 70;
// How long the text screen is held where a run ends and something follows: the end of a GIF or
// a video, a page playing in a loop.
constexpr int text_hold_seconds = 3;

// Which boundary of a selection is due on a monotonic clock at a fixed rate:
// the one whose slot contains the moment, never one ahead of it.
struct PaceClock {
    std::optional<int> fps; // none: as fast as the viewer can show

    // Index from 0 in the selection of the boundary due `elapsed` after the first was shown.
    int64_t due_index(Clock::duration elapsed) const {
        if (!fps) return INT64_MAX;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
        return ns < 0 ? 0 : ns * *fps / 1'000'000'000;
    }

    // How long after the first boundary the boundary at `index` becomes due.
    Clock::duration time_of(int64_t index) const {
        if (!fps) return Clock::duration::zero();
        return std::chrono::nanoseconds((index * 1'000'000'000 + *fps - 1) / *fps);
    }
};

// What --stats reports when a viewer ends.
struct PlaybackStats {
    int computed = 0;                   // boundaries the program reached
    int shown = 0;                      // distinct boundaries that reached the screen
    int displayed_frames = 0;           // pictures presented, repeats included
    int late_frames = 0;                // presented after the next boundary was already due
    Clock::duration largest_interval{}; // between two shown boundaries
};

} // namespace player
