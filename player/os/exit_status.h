#pragma once

namespace player {

// How the programs end, as the shell sees it.
constexpr int failure_status = 1; // a failure reported on standard error
constexpr int usage_status = 2;   // a command line refused, or nothing to play on

// Ended by a signal that the player caught and cleaned up after, as a shell reports it.
constexpr int signal_status(int signal_number) {
    return 128 + signal_number;
}

} // namespace player
