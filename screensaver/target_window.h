#pragma once

#include "player/picture/layout.h"
#include "player/picture/scale.h"
#include "player/session/pacing.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace player {

// The window the hack draws in, made by another program (XScreenSaver's, the root window, or one
// named by its id), on an X display of its own. The hack only asks to hear of the window's size,
// exposure, visibility and end, and puts pictures into it: it never maps, moves, focuses or
// grabs it, reads no input from it, and changes none of its attributes.
//
// The picture goes through an image of the hack's that the X server reads from shared memory
// where it can (MIT-SHM), so that only what changed is written and nothing is copied through
// the connection; elsewhere it is sent.
class TargetWindow {
  public:
    // Nothing, with the reason in `error`, when the display or the window cannot be had or the
    // window is not of 24-bit TrueColor, in which the hack draws.
    static std::unique_ptr<TargetWindow> open(const std::string& display_name,
                                              std::optional<unsigned long> window_id,
                                              std::string& error);
    ~TargetWindow();
    TargetWindow(const TargetWindow&) = delete;
    TargetWindow& operator=(const TargetWindow&) = delete;

    // Handles the events that have arrived; whether the window must be drawn whole again (it
    // was exposed, resized or mapped).
    bool take_events();
    // Waits for an event, for `timeout` (none: for ever) or for `wake_fd` to become readable.
    void wait(std::optional<Clock::duration> timeout, int wake_fd);

    Size size() const { return size_; }
    // Whether a picture drawn now can be seen: the window mapped and not wholly covered.
    bool visible() const { return mapped_ && !covered_; }
    bool destroyed() const { return destroyed_; }
    // What went wrong that the X server reported, which ends the hack; empty while nothing did.
    const std::string& failure() const { return failure_; }

    // The hack's image for a picture of `size`, 0x00RRGGBB pixels; `kept` says whether it still
    // holds what was drawn in it last (it does unless its size changed).
    PixelArea<uint32_t> canvas(Size size, bool& kept);
    // Puts `part` of the canvas into the window, the canvas's origin at `origin`.
    void show(Rect part, int origin_x, int origin_y);
    // Fills the window black outside `area`.
    void clear_around(Rect area);

  private:
    struct Handles;
    explicit TargetWindow(std::unique_ptr<Handles> handles);
    void make_shared_image(unsigned width, unsigned height);
    void release_canvas();
    void await_shown();
    void note_errors();

    std::unique_ptr<Handles> x_;
    Size size_;
    bool mapped_ = false;
    bool covered_ = false;
    bool destroyed_ = false;
    bool shown_pending_ = false; // the server has not read the shared image yet
    std::string failure_;
};

} // namespace player
