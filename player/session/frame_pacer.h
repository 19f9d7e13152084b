#pragma once

#include "player/session/pacing.h"

#include <cstdint>
#include <optional>
#include <string>

namespace player {

// Decides, each time a viewer can put a picture on screen, which slot of the selection it shows:
// slots 0 to count - 1 are the selected boundaries, slot count is the program's end (the text
// screen). At a rate, the slot due at that moment is shown, whatever the display's own refresh,
// counted from an anchor: the first choice, or the last seek, resume or change of speed. As fast
// as possible (no rate), each slot in turn. Paused, the slot stays. Looping, the end is held for
// a while, and then the first slot is shown again.
class FramePacer {
  public:
    static constexpr int slowest = -4; // 1/16 of the rate
    static constexpr int fastest = 4;  // 16 times it

    FramePacer(std::optional<Rate> rate, int64_t count, bool paused = false,
               std::optional<Clock::duration> loop_hold = std::nullopt)
        : rate_(rate), count_(count), paused_(paused), loop_hold_(loop_hold) {}

    int64_t choose(Clock::time_point now);
    // When the slot after the one chosen becomes due; the first choice's moment before it, and
    // the end of time while paused or at the end (unless looping, when the first slot is due
    // again once the end has been held).
    Clock::time_point next_due() const;
    // The picture of `slot` went to the display at `now`.
    void presented(int64_t slot, Clock::time_point now);

    // What the controls do: from `now` on, show `slot`; pause; play on; change speed.
    void seek(int64_t slot, Clock::time_point now);
    void pause();
    void resume(Clock::time_point now);
    // 2^exponent times the rate, within slowest and fastest.
    void set_speed(int exponent, Clock::time_point now);

    int64_t count() const { return count_; }
    int64_t chosen() const { return chosen_ < 0 ? 0 : chosen_; }
    bool at_end() const { return chosen_ >= count_; }
    bool paused() const { return paused_; }
    int speed() const { return speed_; }
    // computed is left for the caller, who knows how far the program ran.
    const PlaybackStats& stats() const { return stats_; }

  private:
    void anchor(Clock::time_point now);

    std::optional<Rate> rate_;
    int64_t count_;
    bool paused_;
    std::optional<Clock::duration> loop_hold_;
    Clock::time_point end_since_{}; // when the end was last reached, while looping
    int speed_ = 0;
    int64_t chosen_ = -1;
    int64_t anchor_slot_ = 0;
    Clock::time_point anchor_time_{};
    int64_t last_presented_ = -1; // of the selected boundaries
    Clock::time_point last_presented_at_{};
    int64_t reached_ = -1; // the end too
    // Whether the time since the last presentation was all spent playing, so that it counts
    // for the largest interval.
    bool playing_since_presented_ = false;
    // Whether a seek came since, so that the boundaries between are not skipped but left.
    bool sought_since_presented_ = false;
    PlaybackStats stats_;
};

// The --stats report, one line.
std::string describe(const PlaybackStats& stats);

} // namespace player
