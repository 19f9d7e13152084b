#pragma once

#include "player/programs.h"

#include <optional>
#include <string>

namespace player {

struct Options {
    bool framehash = false;
};

// Parsed options, or the exit status when the command line was answered or refused
// (--help, --version, a usage error already reported on stderr).
struct ParseResult {
    Options options;
    std::optional<int> exit_status;
};

ParseResult parse_command_line(const ProgramSpec& spec, int argc, const char* const* argv);

} // namespace player
