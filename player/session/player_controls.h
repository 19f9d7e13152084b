#pragma once

#include "player/session/controls.h"
#include "player/session/demo.h"
#include "player/session/frame_pacer.h"
#include "player/session/playback.h"
#include "player/session/selection.h"

#include <string>

namespace player {

// What the keys do to a viewer's position in the selection: they move its pacer (slots 0 to
// count - 1 are the selected boundaries, slot count the text screen), and keep the state of
// what is drawn around the picture. The window and the terminal share it.
class PlayerControls {
  public:
    PlayerControls(const Demo& demo, const FrameSelection& selection, FramePacer& pacer)
        : demo_(&demo), selection_(selection), pacer_(&pacer) {}

    // What is left for the viewer to do after an action.
    struct Outcome {
        bool quit = false;
        bool screenshot = false;
        bool fullscreen = false;
        bool crt = false; // the monitor's picture toggled, where the viewer has it
    };
    Outcome apply(KeyAction key, Clock::time_point now);

    bool show_info() const { return show_info_; }
    bool show_help() const { return show_help_; }
    // "intro  boundary 560 of 979  rotozoom  1x  playing"
    std::string info_line(const Playback& playback) const;
    // The boundary (numbered from 1) of a slot, or 0 for the text screen.
    int boundary_of(int64_t slot) const {
        return slot < pacer_->count() ? selection_.first + static_cast<int>(slot) : 0;
    }

  private:
    void seek(int64_t slot, Clock::time_point now);

    const Demo* demo_;
    FrameSelection selection_;
    FramePacer* pacer_;
    bool show_info_ = false;
    bool show_help_ = false;
};

// "1x", "1/4x", "16x"
std::string speed_text(int exponent);

} // namespace player
