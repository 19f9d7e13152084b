#pragma once

#include "player/options.h"
#include "player/session/demo.h"

namespace player {

// Whether a window can be opened here: a display is named in the environment and answers.
bool display_available();

// Plays the selection in an SDL window, paced, then shows the text screen the program left.
// Returns the exit status: the program's own, or 128 + the signal that ended the viewer.
int play_in_window(const Demo& demo, const Options& options);

} // namespace player
