#pragma once

#include "player/session/pacing.h"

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

} // namespace player
