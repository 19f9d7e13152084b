#pragma once

#include "player/options.h"
#include "player/session/demo.h"

namespace player {

// --benchmark [RUNS]: computes the program RUNS times on the path in use, with no pacing and no
// output, then prints the runs, the milliseconds per run and the boundaries per second.
// A --frames selection ends each run at its last boundary (the whole run by default).
int run_benchmark(const Demo& demo, const Options& options);

} // namespace player
