#pragma once

#include "player/session/controls.h"
#include "player/session/demo.h"
#include "player/session/frame_pacer.h"
#include "player/session/playback.h"
#include "player/session/selection.h"

#include <algorithm>
#include <optional>
#include <string>

namespace player {

// What the keys do to a viewer's position in the selection: they move its pacer (slots 0 to
// count - 1 are the selected boundaries, slot count the text screen), and keep the state of
// what is drawn around the picture. The window and the terminal share it.
class PlayerControls {
  public:
    PlayerControls(const Demo& demo, const FrameSelection& selection, FramePacer& pacer)
        : demo_(&demo), selection_(selection), pacer_(&pacer) {}

    // What is left for the viewer to do after a key.
    struct Outcome {
        bool quit = false;
        bool ends_hold = false; // a key that is no control, at the end of the run
        bool leave = false;     // out of full screen, or quit where not full screen
        bool screenshot = false;
        bool fullscreen = false;
        bool crt = false;    // the monitor's picture toggled, where the viewer has it
        std::string message; // what to say over the picture, if anything
    };
    // A key as the table names keys, pressed in `place`. A key that is no control ends the
    // hold at the end of the run, as a key pressed there once ended the program. A double click
    // comes after the click that began it, whose pause or play it takes back.
    Outcome press(std::string_view key, Place place, Clock::time_point now);
    Outcome apply(KeyAction key, Clock::time_point now);

    bool show_info() const { return show_info_; }
    bool show_help() const { return show_help_; }
    // "intro  boundary 560 of 979  0:08.0 of 0:14.0  rotozoom  1x  playing"
    std::string info_line(const Playback& playback) const;
    // Whether a slot shows the text screen: the end, where the program leaves one. The end of
    // one that leaves a blank screen (burn) shows its last selected boundary.
    bool shows_text_screen(int64_t slot) const {
        return slot >= pacer_->count() && demo_->leaves_text_screen;
    }
    // The boundary (numbered from 1) a slot shows, or 0 for the text screen.
    int boundary_of(int64_t slot) const {
        if (shows_text_screen(slot)) return 0;
        return selection_.first + static_cast<int>(std::min(slot, pacer_->count() - 1));
    }

  private:
    void seek(int64_t slot, Clock::time_point now);

    const Demo* demo_;
    FrameSelection selection_;
    FramePacer* pacer_;
    // Where a click found the pacer, until the next key.
    struct BeforeClick {
        bool paused = false;
        int64_t slot = 0;
    };
    std::optional<BeforeClick> before_click_;
    bool show_info_ = false;
    bool show_help_ = false;
};

// "1x", "1/4x", "16x"
std::string speed_text(int exponent);

// The --stats report of a viewer that ends: what its pacer counted and how far the program ran.
std::string stats_report(const FramePacer& pacer, const Playback& playback);

} // namespace player
