#pragma once

#include "player/picture/picture.h"

#include <string>

namespace player {

// The terminal as the picture is fitted to it.
struct TerminalGeometry {
    int columns = 0;
    int rows = 0;
    Size cell; // in pixels; zero where the terminal does not say
    friend bool operator==(const TerminalGeometry&, const TerminalGeometry&) = default;
};

// One way of putting the picture on a terminal (half blocks, sixel, kitty's graphics protocol),
// chosen once when the viewer starts (terminal_graphics.h). Each turns the picture of a
// boundary into the escapes that bring the terminal from what it shows to that picture, filling
// the terminal with the picture at its shown shape, centred on black.
class PictureEncoder {
  public:
    virtual ~PictureEncoder() = default;

    // Empty when the terminal already shows it.
    virtual std::string encode(const IndexedPicture& picture, const TerminalGeometry& geometry) = 0;
    // The terminal no longer shows what was sent (it was resized or cleared): send all next time.
    virtual void forget() = 0;
    // What takes the picture away before the viewer leaves the terminal, where leaving the
    // alternate screen does not.
    virtual std::string leave() const { return {}; }
};

} // namespace player
