#pragma once

#include "player/options.h"
#include "player/session/demo.h"

#include <optional>

namespace player {

// Parsed options, or the exit status when the command line was answered or refused
// (--help, --version, a usage error already reported on stderr).
struct ParseResult {
    Options options;
    std::optional<int> exit_status;
};

ParseResult parse_command_line(const Demo& demo, int argc, const char* const* argv);

} // namespace player
