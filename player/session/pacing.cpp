/*
 * Converts between times and frame numbers in integer fractions, so no error builds up over a long
 * run. The boundary functions go through the same Rate conversions, shifted by one because
 * boundaries count from 1.
 */
#include "player/session/pacing.h"

#include <algorithm>

namespace player {

namespace {

constexpr int64_t nanoseconds_per_second = 1'000'000'000;

} // namespace

int64_t Rate::due_index(Clock::duration elapsed) const {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    if (ns < 0) return 0;
    // Hours at dot-clock rates overflow 64 bits; the product needs 128.
    return static_cast<int64_t>(static_cast<__int128>(ns) * frames /
                                (static_cast<__int128>(seconds) * nanoseconds_per_second));
}

Clock::duration Rate::time_of(int64_t index) const {
    const __int128 scaled = static_cast<__int128>(index) * seconds * nanoseconds_per_second;
    // Rounds up, so that due_index at this time gives the same frame. At 70 a second, frame 1
    // falls at 14,285,715 ns; one nanosecond less would still be frame 0.
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(static_cast<int64_t>((scaled + frames - 1) / frames)));
}

Rate Rate::scaled(int exponent) const {
    return exponent >= 0 ? Rate{frames << exponent, seconds} : Rate{frames, seconds << -exponent};
}

Clock::duration run_time_of(int boundary) {
    return mode_13h_refresh.time_of(boundary - 1);
}

int boundary_at(Clock::duration time) {
    return static_cast<int>(mode_13h_refresh.due_index(time) + 1);
}

std::string clock_text(Clock::duration time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
    // Rounding before the split lets the carry reach the minutes: 59,950 ms is 600 tenths,
    // "1:00.0".
    const int64_t tenths = (std::max<int64_t>(ms, 0) + 50) / 100;
    const int64_t seconds = tenths / 10 % 60;
    return std::to_string(tenths / 600) + (seconds < 10 ? ":0" : ":") + std::to_string(seconds) +
           "." + std::to_string(tenths % 10);
}

} // namespace player
