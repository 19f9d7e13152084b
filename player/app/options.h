#pragma once

#include "display/code_path.h"
#include "player/session/layout.h"
#include "player/session/selection.h"

#include <optional>
#include <string>

namespace player {

enum class Viewer : uint8_t { automatic, window, terminal };

// How the terminal viewer draws: chosen from what the terminal answers, or by name.
enum class TerminalGraphics : uint8_t { automatic, sixel, kitty, blocks };

// What the command line asked for, as parsed; each mode works out its own values from it.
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
    std::string font_path; // empty: the system's standard console font
    bool exit_at_end = false;
    std::string screenshot_path;
    TerminalGraphics graphics = TerminalGraphics::automatic;

    std::string export_target;
    std::string format;
    bool lossless = false;
    std::optional<Size> size;
    double hold_seconds = 3;

    // The fast code path unless --plain asks for the plain loops.
    vga::CodePath code_path() const {
        return plain ? vga::CodePath::plain : vga::fastest_code_path();
    }
};

} // namespace player
