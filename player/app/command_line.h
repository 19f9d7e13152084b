#pragma once

#include "player/session/demo.h"

#include <optional>
#include <string>

namespace player {

// Boundaries A to B of the run (numbered from 1), or only the text screen left at the end.
struct FrameSelection {
    int first = 1;
    int last = 0;
    bool text_only = false;
};

enum class Viewer : uint8_t { automatic, window, terminal };

struct Size {
    int width = 0;
    int height = 0;
};

struct Options {
    bool framehash = false;
    bool verify = false;
    std::optional<int> benchmark_runs;
    bool plain = false;

    Viewer viewer = Viewer::automatic;
    std::optional<int> fps = 70; // boundaries per second; none for --fps max
    bool fps_given = false;      // exports choose their own default rate
    FrameSelection frames;
    bool stats = false;

    bool aspect = true; // each pixel 1.2 times as tall as wide, as on a 4:3 monitor
    int scale = 3;
    bool fullscreen = false;
    std::string font_path;
    bool exit_at_end = false;
    std::string screenshot_path;

    std::string export_target;
    std::string format;
    bool lossless = false;
    std::optional<Size> size;
    double hold_seconds = 3;
};

// Parsed options, or the exit status when the command line was answered or refused
// (--help, --version, a usage error already reported on stderr).
struct ParseResult {
    Options options;
    std::optional<int> exit_status;
};

// The fast path unless --plain asks for the plain loops.
inline vga::CodePath chosen_code_path(const Options& options) {
    return options.plain ? vga::CodePath::plain : vga::fastest_code_path();
}

ParseResult parse_command_line(const Demo& demo, int argc, const char* const* argv);

} // namespace player
