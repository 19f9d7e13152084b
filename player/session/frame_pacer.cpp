/*
 * Decides which slot should be on screen at a given time and keeps statistics of what was shown.
 * Time is measured from an anchor, a slot paired with the moment it was current, which seeking,
 * resuming and changing speed set anew. The caller chooses a slot, draws it and reports it as
 * presented; next_due tells how long it may wait.
 */
#include "player/session/frame_pacer.h"

#include <algorithm>
#include <cstdio>

namespace player {

void FramePacer::anchor(Clock::time_point now) {
    anchor_slot_ = chosen();
    anchor_time_ = now;
    // The end's hold counts from a seek to it, or playing on there.
    end_since_ = now;
}

int64_t FramePacer::choose(Clock::time_point now) {
    if (chosen_ < 0) {
        chosen_ = 0;
        anchor(now);
        return chosen_;
    }
    if (paused_) return chosen_;
    if (chosen_ >= count_) {
        if (loop_hold_ && now >= end_since_ + *loop_hold_) seek(0, now);
        return chosen_;
    }
    // Counting from the anchor instead of the last frame stops rounding and delays from adding up:
    // anchor slot 10 with due index 3 gives 13, however many calls came between. Without a rate,
    // each call moves on by one.
    const int64_t due =
        rate_ ? anchor_slot_ + rate_->scaled(speed_).due_index(now - anchor_time_) : chosen_ + 1;
    // The lower bound keeps playback from going backwards; the upper is the end slot, count_.
    chosen_ = std::clamp(due, chosen_, count_);
    if (chosen_ == count_) end_since_ = now;
    return chosen_;
}

Clock::time_point FramePacer::next_due() const {
    if (chosen_ < 0) return anchor_time_;
    if (!paused_ && chosen_ >= count_ && loop_hold_) return end_since_ + *loop_hold_;
    // Nothing falls due by itself while paused or at an end that doesn't loop.
    if (paused_ || chosen_ >= count_) return Clock::time_point::max();
    if (!rate_) return anchor_time_;
    return anchor_time_ + rate_->scaled(speed_).time_of(chosen_ + 1 - anchor_slot_);
}

void FramePacer::presented(int64_t slot, Clock::time_point now) {
    ++stats_.displayed_frames;
    // Going from slot 5 to 8 skips 6 and 7, so adds 2. Jumps made by seeking or while paused
    // aren't counted.
    if (!paused_ && !sought_since_presented_ && reached_ >= 0 && slot > reached_ + 1)
        stats_.skipped += static_cast<int>(slot - reached_ - 1);
    sought_since_presented_ = false;
    reached_ = slot;
    if (slot >= count_) {
        playing_since_presented_ = false; // the end's hold is no interval either
        return;
    }
    // Drawing the same slot again counts as a frame drawn but not as another boundary shown.
    if (slot != last_presented_) {
        ++stats_.shown;
        if (last_presented_ >= 0 && playing_since_presented_ && !paused_)
            stats_.largest_interval = std::max(stats_.largest_interval, now - last_presented_at_);
        last_presented_ = slot;
        last_presented_at_ = now;
        playing_since_presented_ = !paused_;
    }
    // A frame is late if the following slot was already due when this one appeared.
    if (rate_ && !paused_ && now >= next_due()) ++stats_.late_frames;
}

void FramePacer::seek(int64_t slot, Clock::time_point now) {
    chosen_ = std::clamp<int64_t>(slot, 0, count_);
    sought_since_presented_ = true;
    anchor(now);
    // The wait for the boundary sought counts from here.
    last_presented_at_ = now;
}

void FramePacer::pause() {
    paused_ = true;
    playing_since_presented_ = false;
}

void FramePacer::resume(Clock::time_point now) {
    // Without this return, resuming during play would move the anchor and lose the time elapsed
    // since it.
    if (!paused_) return;
    paused_ = false;
    anchor(now);
    // The wait for the next boundary counts from here: the time paused is no interval.
    last_presented_at_ = now;
    playing_since_presented_ = true;
}

void FramePacer::set_speed(int exponent, Clock::time_point now) {
    speed_ = std::clamp(exponent, slowest, fastest);
    // Without a new anchor, the time already played would be recounted at the new speed and the
    // position would jump.
    anchor(now);
}

namespace {

std::string counted(int count, const char* one, const char* more) {
    return std::to_string(count) + " " + (count == 1 ? one : more);
}

} // namespace

std::string describe(const PlaybackStats& stats) {
    char interval[32];
    std::snprintf(interval, sizeof interval, "%.1f ms",
                  std::chrono::duration<double, std::milli>(stats.largest_interval).count());
    return counted(stats.computed, "boundary", "boundaries") + " computed, " +
           std::to_string(stats.shown) + " shown, " + std::to_string(stats.skipped) + " skipped; " +
           counted(stats.displayed_frames, "frame", "frames") + " drawn, " +
           std::to_string(stats.late_frames) + " late; longest wait between two shown " +
           "boundaries while playing " + interval;
}

} // namespace player
