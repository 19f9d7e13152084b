#pragma once

#include <span>

namespace player {

// The XScreenSaver hack: parses its command line, draws the screensaver's run into the window
// it is given until a signal or the window's end, and returns the exit status: 0 when SIGTERM,
// the way XScreenSaver stops a hack, or the window's end ended it.
int run_hack(std::span<const char* const> arguments);

} // namespace player
