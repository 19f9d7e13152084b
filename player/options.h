#pragma once

#include "display/code_path.h"
#include "player/picture/layout.h"
#include "player/session/pacing.h"
#include "player/session/selection.h"

#include <optional>
#include <string>

namespace player {

enum class Viewer : uint8_t { automatic, window, terminal };

// How the terminal viewer draws: chosen from what the terminal answers, or forced.
enum class TerminalGraphics : uint8_t { automatic, sixel, kitty, blocks };

// What the program does: play (in the viewer below), or one of the modes that show nothing.
enum class Mode : uint8_t { play, framehash, verify, benchmark, export_frames };

// What the command line asked for, as parsed; each mode works out its own values from it.
struct Options {
    Mode mode = Mode::play;
    int benchmark_runs = 10;
    bool plain = false;

    Viewer viewer = Viewer::automatic;
    std::optional<int> fps = 70; // boundaries per second; none for --fps max
    bool fps_given = false;      // exports choose their own default rate
    FrameSelection frames;
    bool stats = false;

    bool paused = false; // start paused at the first selected boundary
    TerminalGraphics graphics = TerminalGraphics::automatic;

    bool aspect = true; // each pixel 1.2 times as tall as wide, as on a 4:3 monitor
    int scale = 3;
    bool scale_given = false;
    bool integer_scale = false; // whole multiples of the picture only
    bool fullscreen = false;
    bool crt = false;      // the picture as a VGA monitor showed it (picture/crt.h)
    std::string font_path; // empty: the system's standard console font
    bool exit_at_end = false;
    std::string screenshot_path;
    std::string screenshot_folder; // where s saves pictures; empty: as below
    bool from_desktop = false;     // started from the desktop's menu: the pictures folder

    std::string export_target;
    std::string format;
    bool lossless = false;
    std::optional<int> crf; // lossy video's constant rate factor, where given
    std::string preset;     // x264's preset for H.264, where given
    std::optional<Size> size;
    // --size named an upload size (1080p, 1440p, 4k): the picture in it of whole screen pixels.
    bool whole_pixels = false;
    bool loop = false;       // a GIF, a WebP or a viewer that plays for ever
    bool no_clobber = false; // refuse a target that exists instead of replacing it
    double hold_seconds = text_hold_seconds;
    bool hold_given = false;

    // How fast a viewer shows boundaries: the VGA's own refresh unless --fps says otherwise;
    // none for --fps max.
    std::optional<Rate> viewer_rate() const {
        if (!fps_given) return mode_13h_refresh;
        if (!fps) return std::nullopt;
        return Rate{*fps, 1};
    }

    // How long a viewer holds the end before playing again: --hold with --loop; none without.
    std::optional<Clock::duration> loop_hold() const {
        if (!loop) return std::nullopt;
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(hold_seconds));
    }

    // The fast code path unless --plain asks for the plain loops.
    vga::CodePath code_path() const {
        return plain ? vga::CodePath::plain : vga::fastest_code_path();
    }
};

} // namespace player
