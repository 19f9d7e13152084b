#include "player/session/frame_pacer.h"

#include <algorithm>
#include <cstdio>

namespace player {

int64_t FramePacer::choose(Clock::time_point now) {
    if (chosen_ < 0) start_ = now;
    const int64_t due = clock_.fps ? clock_.due_index(now - start_) : chosen_ + 1;
    chosen_ = std::clamp(due, chosen_, count_);
    return chosen_;
}

Clock::time_point FramePacer::next_due() const {
    if (chosen_ < 0) return start_;
    return start_ + clock_.time_of(chosen_ + 1);
}

void FramePacer::presented(int64_t slot, Clock::time_point now) {
    ++stats_.displayed_frames;
    if (slot >= count_) return;
    if (slot != last_presented_) {
        ++stats_.shown;
        if (last_presented_ >= 0)
            stats_.largest_interval = std::max(stats_.largest_interval, now - last_presented_at_);
        last_presented_ = slot;
        last_presented_at_ = now;
    }
    if (clock_.fps && now >= start_ + clock_.time_of(slot + 1)) ++stats_.late_frames;
}

std::string describe(const PlaybackStats& stats) {
    const double largest_ms =
        std::chrono::duration<double, std::milli>(stats.largest_interval).count();
    char line[200];
    std::snprintf(line, sizeof line,
                  "%d boundaries computed, %d shown; %d frames displayed, %d late; largest "
                  "interval between shown boundaries %.1f ms",
                  stats.computed, stats.shown, stats.displayed_frames, stats.late_frames,
                  largest_ms);
    return line;
}

} // namespace player
