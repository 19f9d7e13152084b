#pragma once

#include "player/os/exit_status.h"

#include <stdexcept>
#include <string>

namespace player {

// Something that ends the command: one line on standard error and an exit status.
struct Failure : std::runtime_error {
    explicit Failure(const std::string& message, int status = failure_status)
        : std::runtime_error(message), exit_status(status) {}
    int exit_status;
};

// A stop signal arrived; whatever was begun is cleaned up and the command ends with
// signal_status(signal_number).
struct Interrupted {
    int signal_number;
};

// The reader of standard output went away: the command ends quietly.
struct ReaderGone {};

} // namespace player
