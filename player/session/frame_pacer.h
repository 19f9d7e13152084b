#pragma once

#include "player/session/pacing.h"

#include <cstdint>
#include <string>

namespace player {

// Decides, each time a viewer can put a picture on screen, which slot of the selection it shows:
// slots 0 to count - 1 are the selected boundaries, slot count is the program's end (the text
// screen). The clock starts when the first slot is chosen. At a fixed rate the slot due at that
// moment is shown, whatever the display's own refresh; as fast as possible, each slot in turn.
// Slots only ever move forward.
class FramePacer {
  public:
    FramePacer(PaceClock clock, int64_t count) : clock_(clock), count_(count) {}

    int64_t choose(Clock::time_point now);
    // When the slot after the last one chosen becomes due; the start if none was chosen yet.
    Clock::time_point next_due() const;
    // The picture of `slot` went to the display at `now`.
    void presented(int64_t slot, Clock::time_point now);

    int64_t count() const { return count_; }
    bool at_end() const { return chosen_ >= count_; }
    // computed is left for the caller, who knows how far the program ran.
    const PlaybackStats& stats() const { return stats_; }

  private:
    PaceClock clock_;
    int64_t count_;
    Clock::time_point start_{};
    int64_t chosen_ = -1;
    int64_t last_presented_ = -1;
    Clock::time_point last_presented_at_{};
    PlaybackStats stats_;
};

// The --stats report, one line.
std::string describe(const PlaybackStats& stats);

} // namespace player
