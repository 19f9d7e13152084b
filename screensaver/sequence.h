#pragma once

#include "display/machine.h"
#include "player/session/demo.h"
#include "player/session/frame_pacer.h"
#include "player/session/pacing.h"
#include "player/session/playback.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace player {

// The screensaver's run in time: its programs one after another for ever, each from its first
// boundary to its end at `rate`, the text screen a program leaves on its end held
// text_hold_seconds with the cursor blinking (a blank one is passed over), then the next program,
// the first again after the last. Its time is how long pictures have been on screen, which the
// hack counts only while they can be seen, so that a covered or stopped screensaver goes on
// where it was.
class Sequence {
  public:
    struct Due {
        int64_t run = 0; // which program begun, counting from 0 across the loops
        const Demo* demo = nullptr;
        int64_t slot = 0;        // boundary slot 0 to count - 1, or count: the text screen
        bool cursor_lit = false; // on the text screen
        bool text() const { return slot >= demo->boundary_count; }
        friend bool operator==(const Due&, const Due&) = default;
    };

    Sequence(std::vector<const Demo*> programs, Rate rate);

    // What is due once `shown` has passed (never less than at the last call), the machine
    // brought to it.
    Due due(Clock::duration shown);
    // When, in the same time, what is due changes next.
    Clock::duration next_change() const;
    const vga::Machine& machine() const { return playback_->machine(); }

  private:
    void begin(std::size_t program, Clock::duration at);

    std::vector<const Demo*> programs_;
    Rate rate_;
    std::size_t current_ = 0;
    int64_t run_ = -1;
    std::unique_ptr<Playback> playback_;
    std::optional<FramePacer> pacer_;
    std::optional<Clock::duration> text_since_;
    Clock::duration shown_{};
    Due due_;
};

} // namespace player
