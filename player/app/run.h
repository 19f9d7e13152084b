#pragma once

#include "player/session/demo.h"

namespace player {

// A program's whole life on the command line: options, the chosen viewer, the exit status.
int run(const Demo& demo, int argc, const char* const* argv);

} // namespace player
