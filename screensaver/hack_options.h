#pragma once

#include "player/session/demo.h"
#include "player/session/pacing.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace player {

// The hack's name: its executable and its XScreenSaver configuration file.
constexpr std::string_view hack_name = "vga-demos";
// Speeds, in percent of the VGA's refresh.
constexpr int slowest_speed_percent = 10;
constexpr int fastest_speed_percent = 1000;

// Which programs the screensaver plays, one after the other for ever.
enum class HackPrograms : uint8_t { both, intro, burn };

// What the hack was asked to do.
struct HackOptions {
    // The window it draws in: as --window-id names it (xscreensaver-settings gives it with
    // --root for its preview), else XSCREENSAVER_WINDOW, else the root.
    std::optional<unsigned long> window_id;
    std::string display; // empty: as DISPLAY names it
    HackPrograms programs = HackPrograms::both;
    bool crt = false;
    int speed_percent = 100;

    std::vector<const Demo*> demos() const;
    // The VGA's mode 13h refresh, times the speed.
    Rate rate() const;
};

struct HackCommandLine {
    HackOptions options;
    // Set when there is nothing to draw: help or version printed (0), or the command line
    // refused (usage_status), said on standard error.
    std::optional<int> exit_status;
};

// The command line as hacks take it: long options with one dash or two, a value after a space
// or '='. `xscreensaver_window` is the environment's XSCREENSAVER_WINDOW, or null.
HackCommandLine parse_hack_command_line(std::span<const char* const> arguments,
                                        const char* xscreensaver_window);

// An X window id in decimal or as 0x hex; none when it is not one.
std::optional<unsigned long> parse_window_id(std::string_view text);

} // namespace player
