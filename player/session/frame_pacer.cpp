#include "player/session/frame_pacer.h"

#include <algorithm>
#include <cstdio>

namespace player {

void FramePacer::anchor(Clock::time_point now) {
    anchor_slot_ = chosen();
    anchor_time_ = now;
}

int64_t FramePacer::choose(Clock::time_point now) {
    if (chosen_ < 0) {
        chosen_ = 0;
        anchor(now);
        return chosen_;
    }
    if (paused_ || chosen_ >= count_) return chosen_;
    const int64_t due =
        rate_ ? anchor_slot_ + rate_->scaled(speed_).due_index(now - anchor_time_) : chosen_ + 1;
    chosen_ = std::clamp(due, chosen_, count_);
    return chosen_;
}

Clock::time_point FramePacer::next_due() const {
    if (chosen_ < 0) return anchor_time_;
    if (paused_ || chosen_ >= count_) return Clock::time_point::max();
    if (!rate_) return anchor_time_;
    return anchor_time_ + rate_->scaled(speed_).time_of(chosen_ + 1 - anchor_slot_);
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
    if (rate_ && !paused_ && now >= next_due()) ++stats_.late_frames;
}

void FramePacer::seek(int64_t slot, Clock::time_point now) {
    chosen_ = std::clamp<int64_t>(slot, 0, count_);
    anchor(now);
}

void FramePacer::pause() {
    paused_ = true;
}

void FramePacer::resume(Clock::time_point now) {
    if (!paused_) return;
    paused_ = false;
    anchor(now);
}

void FramePacer::set_speed(int exponent, Clock::time_point now) {
    speed_ = std::clamp(exponent, slowest, fastest);
    anchor(now);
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
