#pragma once

#include "player/session/demo.h"

namespace player {

// --verify: computes the whole run on every path this build offers on this processor, holds
// each boundary and the final text screen against the golden framehash built into the program
// and prints how many match, per path. 0 only when every path matches throughout.
int verify_paths(const Demo& demo);

} // namespace player
