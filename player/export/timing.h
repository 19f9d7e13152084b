#pragma once

#include "player/session/pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace player {

// When an export's frames are shown and what each shows. Frame i (from 0) is shown at i / fps
// seconds and shows the boundary a display showing one boundary per `boundaries` refresh shows
// then; after the graphics, the text screen with its cursor blinking on the count of `text`
// refreshes.
struct FrameTiming {
    int fps = vga_refresh_hz;
    Rate boundaries = mode_13h_refresh;
    Rate text = mode_03h_refresh;

    // A video at 70 frames a second shows one boundary per frame; any other rate shows what the
    // VGA's own refresh (about 70.086 Hz) shows at each frame's moment.
    static FrameTiming at(int fps) {
        if (fps == vga_refresh_hz) return {fps, {vga_refresh_hz, 1}, {vga_refresh_hz, 1}};
        return {fps, mode_13h_refresh, mode_03h_refresh};
    }

    // The boundary (its index in the selection) frame i shows: floor(i / fps * rate).
    int64_t boundary_at(int64_t frame) const { return count_at(boundaries, frame); }
    // The first frame showing boundary index k: ceil(k / rate * fps); for k = the number of
    // boundaries, the frames it takes to show them all.
    int64_t first_frame_showing(int64_t boundary_index) const {
        const __int128 scaled = static_cast<__int128>(boundary_index) * boundaries.seconds * fps;
        return static_cast<int64_t>((scaled + boundaries.frames - 1) / boundaries.frames);
    }
    // The count of text-mode refreshes at frame i of the text screen's hold.
    int64_t text_refresh_at(int64_t frame) const { return count_at(text, frame); }

  private:
    int64_t count_at(const Rate& rate, int64_t frame) const {
        return static_cast<int64_t>(static_cast<__int128>(frame) * rate.frames /
                                    (static_cast<__int128>(rate.seconds) * fps));
    }
};

// The moment of event `index` of `rate` (a frame, a refresh) in whole units of 1 / per_second
// (centiseconds for a GIF, milliseconds for a WebP), rounded; consecutive differences are the
// frames' durations, so rounding never accumulates.
constexpr int64_t moment_at(const Rate& rate, int64_t index, int per_second) {
    const __int128 twice = static_cast<__int128>(2) * per_second * index * rate.seconds;
    return static_cast<int64_t>((twice + rate.frames) / (2 * static_cast<__int128>(rate.frames)));
}

// A hold of `seconds` in whole units of 1 / per_second (frames, centiseconds), and at least one:
// a text screen that is asked for is always there.
inline int64_t hold_units(double seconds, int per_second) {
    return std::max<int64_t>(1, std::llround(seconds * per_second));
}

} // namespace player
