/*
 * Turns keys into moves of the shared pacer, and reports in an Outcome what the viewer must do
 * itself. A key goes through press, which first settles clicks, then through apply, which acts on
 * it. The status line and the report read their figures back from the pacer and the playback.
 */
#include "player/session/player_controls.h"

#include <algorithm>

namespace player {

std::string speed_text(int exponent) {
    if (exponent >= 0) return std::to_string(1 << exponent) + "x";
    // Exponent -2 gives 1 << 2, so "1/4x".
    return "1/" + std::to_string(1 << -exponent) + "x";
}

void PlayerControls::seek(int64_t slot, Clock::time_point now) {
    // Slot count is allowed, being the end. Callers can therefore add or subtract freely: a step
    // back from slot 0 stays there.
    pacer_->seek(std::clamp<int64_t>(slot, 0, pacer_->count()), now);
}

PlayerControls::Outcome PlayerControls::press(std::string_view key, Place place,
                                              Clock::time_point now) {
    // Undoes the first click. If that click started playback, the slot may have moved since, so it
    // is put back too; if it paused, playing on is enough.
    if (key == "DoubleClick" && before_click_) {
        if (before_click_->paused) {
            pacer_->pause();
            pacer_->seek(before_click_->slot, now);
        } else {
            pacer_->resume(now);
        }
    }
    // Cleared on every key, so a double click undoes only a click that came directly before it.
    before_click_.reset();
    // Must be read before apply acts on the click, or it would record the state the click
    // produced.
    if (key == "Click") before_click_ = BeforeClick{pacer_->paused(), pacer_->chosen()};
    if (const auto action = action_for_key(key, place)) return apply(*action, now);
    Outcome outcome;
    outcome.ends_hold = pacer_->at_end();
    return outcome;
}

PlayerControls::Outcome PlayerControls::apply(KeyAction key, Clock::time_point now) {
    Outcome outcome;
    // Where the end shows the last boundary, the keys count from that boundary.
    const int64_t chosen = pacer_->chosen();
    // With 100 slots and no text screen, the end (slot 100) looks like slot 99. Counting from 99
    // makes a step back go to 98, a visible change.
    const int64_t at = shows_text_screen(chosen) ? chosen : std::min(chosen, pacer_->count() - 1);
    switch (key.action) {
    case Action::pause:
        if (pacer_->paused())
            pacer_->resume(now);
        else
            pacer_->pause();
        break;
    case Action::step_back:
    case Action::step_forward:
        pacer_->pause();
        seek(at + (key.action == Action::step_back ? -1 : 1), now);
        break;
    case Action::second_back:
        // Unlike the single steps, moves by a second do not pause first.
        seek(at - boundaries_per_second, now);
        break;
    case Action::second_forward:
        seek(at + boundaries_per_second, now);
        break;
    case Action::first:
        seek(0, now);
        break;
    case Action::end:
        seek(pacer_->count(), now);
        break;
    case Action::phase:
        // Only a phase that starts within the selection can be gone to.
        if (key.phase < static_cast<int>(demo_->phase_starts.size())) {
            // Phase starts are boundary numbers: a phase at boundary 300 in a selection from 200
            // is slot 100.
            const int64_t slot =
                demo_->phase_starts[static_cast<std::size_t>(key.phase)] - selection_.first;
            if (slot >= 0 && slot < pacer_->count()) seek(slot, now);
        }
        break;
    case Action::slower:
    case Action::faster:
    case Action::real_speed:
        pacer_->set_speed(key.action == Action::real_speed ? 0
                          : key.action == Action::faster   ? pacer_->speed() + 1
                                                           : pacer_->speed() - 1,
                          now);
        // The speed is read back from the pacer, which keeps it in range, so at the limit the
        // message gives the speed in force.
        outcome.message = "speed " + speed_text(pacer_->speed());
        break;
    case Action::screenshot:
        outcome.screenshot = true;
        break;
    case Action::info:
        show_info_ = !show_info_;
        break;
    case Action::help:
        show_help_ = !show_help_;
        break;
    case Action::quit:
        outcome.quit = true;
        break;
    case Action::leave:
        outcome.leave = true;
        break;
    case Action::fullscreen:
        outcome.fullscreen = true;
        break;
    case Action::crt:
        outcome.crt = true;
        break;
    }
    return outcome;
}

std::string PlayerControls::info_line(const Playback& playback) const {
    std::string line(demo_->name);
    const int boundary = boundary_of(pacer_->chosen());
    // The text screen comes one refresh after the last boundary, so its time is the run's length:
    // 979 boundaries give "0:14.0".
    const std::string length = clock_text(run_time_of(demo_->boundary_count + 1));
    if (boundary == 0) {
        line += "  text screen  " + length + " of " + length;
    } else {
        line += "  boundary " + std::to_string(boundary) + " of " +
                std::to_string(demo_->boundary_count) + "  " + clock_text(run_time_of(boundary)) +
                " of " + length;
        // The phase is that of the playback's current boundary, so the playback should already
        // have been brought to the chosen slot.
        if (const auto frame = playback.current())
            line += "  " + std::string(vga::phase_name(frame->phase));
    }
    line += "  " + speed_text(pacer_->speed());
    line += pacer_->paused() ? "  paused" : "  playing";
    return line;
}

std::string stats_report(const FramePacer& pacer, const Playback& playback) {
    PlaybackStats stats = pacer.stats();
    // The furthest boundary, because the current one drops after a seek back.
    stats.computed = playback.furthest();
    return describe(stats);
}

} // namespace player
