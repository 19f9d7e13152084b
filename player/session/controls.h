#pragma once

#include "player/session/demo.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace player {

// What a key does in a player. The programs read no keys: every action only chooses which
// computed boundary is on screen, how fast time goes, or what the player shows around it.
enum class Action : uint8_t {
    pause,          // pause or play on
    step_back,      // one boundary back, pausing
    step_forward,   // one boundary forward, pausing
    second_back,    // one second of boundaries back
    second_forward, // one second forward
    first,          // the first boundary
    end,            // the end of the run
    phase,          // the start of a phase: the key's digit says which
    slower,         // half the speed
    faster,         // double the speed
    real_speed,     // the VGA's own pace
    screenshot,     // the picture on screen to a PNG file
    info,           // the program, boundary, time, phase, speed and state over the picture
    help,           // the list of keys
    quit,
    leave, // out of full screen, or quit where not full screen
    fullscreen,
    crt, // the picture as a VGA monitor showed it, or exact
};

// Where a key works, as a set.
enum Place : unsigned {
    in_the_window = 1U << 0,
    in_the_terminal = 1U << 1,
    on_the_page = 1U << 2,
};
constexpr unsigned everywhere = in_the_window | in_the_terminal | on_the_page;
// What a program's own help and manual page describe.
constexpr unsigned in_the_viewers = in_the_window | in_the_terminal;

// A key as a browser names it, modifiers first ("Shift+ArrowLeft", "+", " "), or the pointer's
// "Click", "DoubleClick", "WheelUp" and "WheelDown"; and where it works.
struct Key {
    std::string_view name;
    unsigned places = everywhere;
};

// One row of the table every player uses: its keys, what they do, and where.
struct Control {
    std::span<const Key> keys;
    Action action;
    std::string_view description;
    unsigned places = everywhere;
};

// The one table of keys, for the window, the terminal and the web page, in the order the help
// lists them. A key may be in more than one row where it does something else in each place.
std::span<const Control> controls();

// The action of a key named as in the table, where it is pressed, and for `phase` the phase it
// names (0 to 3).
struct KeyAction {
    Action action = Action::pause;
    int phase = 0;
};
std::optional<KeyAction> action_for_key(std::string_view key, Place place);

// The action's name, as the web page's script knows it: "step_back".
std::string_view action_name(Action action);

// How a person reads a key: "Left", "Shift+Left", "PgUp", "Space", "comma", "double click".
std::string key_label(std::string_view key);

// A row of the table as the help of some places shows it for a program: only the keys that
// work there, and only rows that do something for the program (the phase keys where it has
// phases). Where the places are more than one and the row works in some only, the description
// says where.
struct ShownControl {
    std::vector<std::string_view> keys;
    std::vector<std::string> labels; // the keys as a person reads them; "1 to 4" for the phases
    Action action;
    std::string description;
};
std::vector<ShownControl> controls_in(unsigned places, const Demo& demo);

// A control's keys as one label: "s, F12".
std::string keys_label(const ShownControl& control);

// The keys of those places as the viewers' lines of help, labels in a column: "Space, click
// pause or play on".
std::vector<std::string> controls_help_lines(unsigned places, const Demo& demo);

// Boundaries in a second of the VGA's refresh, for the one-second steps.
constexpr int boundaries_per_second = 70;

// How long a message (a saved screenshot, a new speed) stays on screen, in every player.
constexpr int message_ms = 3000;

// The name a screenshot is saved under, without ".png": "intro-0560" for boundary 560, or
// "intro-text" for the text screen (no boundary).
std::string screenshot_stem(std::string_view program, std::optional<int> boundary);

} // namespace player
