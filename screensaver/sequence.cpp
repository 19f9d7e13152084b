/*
 * Maps the time that pictures have been visible to a program and one of its slots, and brings that
 * program's playback there. Each program gets a fresh playback and pacer; past its last boundary
 * its text screen is held or skipped, and the next begins. due must be called before next_change,
 * which works from the time due stored.
 */
#include "screensaver/sequence.h"

#include "player/text/text_picture.h"

#include <algorithm>
#include <chrono>

namespace player {

namespace {

// The pacer counts in time points: the sequence's time from this one.
constexpr Clock::time_point origin{};
constexpr Clock::duration text_hold = std::chrono::seconds(text_hold_seconds);

} // namespace

Sequence::Sequence(std::vector<const Demo*> programs, Rate rate)
    : programs_(std::move(programs)), rate_(rate) {
    begin(0, Clock::duration::zero());
}

void Sequence::begin(std::size_t program, Clock::duration at) {
    current_ = program;
    ++run_;
    const Demo& demo = *programs_[current_];
    playback_ = std::make_unique<Playback>(demo);
    pacer_.emplace(rate_, demo.boundary_count);
    pacer_->choose(origin + at);
    text_since_.reset();
}

Sequence::Due Sequence::due(Clock::duration shown) {
    shown_ = shown;
    for (;;) {
        const Demo& demo = *programs_[current_];
        const int64_t slot = pacer_->choose(origin + shown);
        if (slot < demo.boundary_count) {
            // Slot 0 shows the state after the first boundary, hence the 1 added.
            playback_->seek(static_cast<int>(slot) + 1);
            due_ = {run_, &demo, slot, false};
            return due_;
        }
        if (!text_since_) {
            playback_->run_to_end();
            text_since_ = shown;
        }
        const Clock::duration hold = demo.leaves_text_screen ? text_hold : Clock::duration::zero();
        if (shown - *text_since_ < hold) {
            const int64_t refresh = mode_03h_refresh.due_index(shown - *text_since_);
            due_ = {run_, &demo, slot, cursor_lit(refresh)};
            return due_;
        }
        // The next program starts when the hold ended, not when that was noticed: with text from
        // 40 s and a hold of 5 s, a call at 45.2 s begins it at 45 s, and the loop then finds the
        // slot due 0.2 s into it.
        begin((current_ + 1) % programs_.size(), *text_since_ + hold);
    }
}

Clock::duration Sequence::next_change() const {
    if (!text_since_) return pacer_->next_due() - origin;
    const Clock::duration since = *text_since_;
    const int64_t refresh = mode_03h_refresh.due_index(shown_ - since);
    // Whichever comes first: the end of the hold or the next turn of the cursor.
    return std::min(since + text_hold, since + mode_03h_refresh.time_of(next_blink(refresh)));
}

} // namespace player
