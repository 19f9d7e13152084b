#pragma once

#include "player/session/pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace player {

// An export at `fps` frames a second shows, in frame i (from 0), the boundary a 70 Hz display
// shows at time i / fps: index floor(i * 70 / fps) of the selection.
constexpr int64_t boundary_at_frame(int64_t frame, int fps) {
    return frame * vga_refresh_hz / fps;
}

// The first frame showing boundary index k: ceil(k * fps / 70); for k = the number of
// boundaries, the frames it takes to show them all.
constexpr int64_t first_frame_showing(int64_t boundary_index, int fps) {
    return (boundary_index * fps + vga_refresh_hz - 1) / vga_refresh_hz;
}

// Frame i's start time rounded to centiseconds; consecutive differences are the GIF delays,
// so rounding never accumulates.
constexpr int64_t centiseconds_at_frame(int64_t frame, int fps) {
    return (200 * frame + fps) / (2 * int64_t{fps});
}

// A hold of `seconds` in whole units of 1 / per_second (frames, centiseconds), and at least one:
// a text screen that is asked for is always there.
inline int64_t hold_units(double seconds, int per_second) {
    return std::max<int64_t>(1, std::llround(seconds * per_second));
}

} // namespace player
