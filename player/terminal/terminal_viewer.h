#pragma once

#include "player/options.h"
#include "player/session/demo.h"

namespace player {

// Plays the selection in this terminal and leaves the text screen on it, as DOS does.
int play_in_terminal(const Demo& demo, const Options& options);

} // namespace player
