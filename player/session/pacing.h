#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace player {

using Clock = std::chrono::steady_clock;

// A rate as a fraction, `frames` in `seconds`, so that the VGA's own refresh rates are exact.
struct Rate {
    int64_t frames = 70;
    int64_t seconds = 1;

    // Which frame (from 0) is due `elapsed` after frame 0: the one whose slot holds the moment.
    int64_t due_index(Clock::duration elapsed) const;
    // When frame `index` becomes due, after frame 0.
    Clock::duration time_of(int64_t index) const;
    // The rate times 2^exponent.
    Rate scaled(int exponent) const;
    double hz() const { return static_cast<double>(frames) / static_cast<double>(seconds); }
};

// Mode 13h's refresh: the 25.175 MHz dot clock over frames of 800 x 449 dots, about 70.086 Hz.
// The viewers show one boundary per refresh at it.
constexpr Rate mode_13h_refresh{25'175'000, 800 * 449};
// Mode 03h's: 28.322 MHz over 900 x 449 dots, about 70.087 Hz; the cursor blinks on its count.
constexpr Rate mode_03h_refresh{28'322'000, 900 * 449};

// Where a boundary falls in its run as a person counts time: at mode 13h's pace, boundary N
// (from 1) comes N - 1 refreshes after the first, and a run of N boundaries lasts N refreshes.
Clock::duration run_time_of(int boundary);
// The boundary on screen `time` into the run at that pace (past the last one, the one after it).
int boundary_at(Clock::duration time);

// The most boundaries a second a person may ask for (--fps, the page's fps=).
constexpr int largest_fps = 1000;

// A time in a run as a person reads it, to the nearest tenth of a second: "0:07.9", "1:02.5".
std::string clock_text(Clock::duration time);

// What exports (GIF and video frame times) and their defaults count in: the refresh in whole
// frames a second.
constexpr int vga_refresh_hz = 70;
// How long the text screen is held where a run ends and something follows: the end of a GIF or
// a video, a page playing in a loop.
constexpr int text_hold_seconds = 3;

// What --stats reports when a viewer ends.
struct PlaybackStats {
    int computed = 0; // boundaries the program reached
    int shown = 0;    // distinct boundaries that reached the screen
    int skipped = 0;  // boundaries passed over while playing, their time gone before a frame
    int displayed_frames = 0;           // pictures presented, repeats included
    int late_frames = 0;                // presented after the next boundary was already due
    Clock::duration largest_interval{}; // between two shown boundaries, while playing
};

} // namespace player
