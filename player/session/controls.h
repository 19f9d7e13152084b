#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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
    end,            // the text screen at the end
    phase,          // the start of a phase: the key's digit says which
    slower,         // half the speed
    faster,         // double the speed
    real_speed,     // the VGA's own pace
    screenshot,     // the picture on screen to a PNG file
    info,           // the program, boundary, phase, speed and state over the picture
    help,           // the list of keys
    quit,
    fullscreen,
    crt, // the picture as a VGA monitor showed it, or exact
};

// One row of the table every player uses: the keys (as a browser names them, modifiers first:
// "Shift+ArrowLeft"), how a person reads them, and what they do.
struct Control {
    std::span<const std::string_view> keys;
    std::string_view label;
    Action action;
    std::string_view description;
};

// The one table of keys, for the window, the terminal and the web page, in the order the help
// lists them.
std::span<const Control> controls();

// The action of a key named as in the table, and for `phase` the phase it names (0 to 3).
struct KeyAction {
    Action action = Action::pause;
    int phase = 0;
};
std::optional<KeyAction> action_for_key(std::string_view key);

// The action's name, as the web page's script knows it: "step_back".
std::string_view action_name(Action action);

// The table as lines of help: "  Space, click   pause or play on".
std::string controls_help(std::string_view indent);

// Boundaries in a second of the VGA's refresh, for the one-second steps.
constexpr int boundaries_per_second = 70;

// How long a message (a saved screenshot) stays on screen, in every player.
constexpr int message_ms = 3000;

// The name a screenshot is saved under, without ".png": "intro-0560" for boundary 560, or
// "intro-text" for the text screen (no boundary).
std::string screenshot_stem(std::string_view program, std::optional<int> boundary);

} // namespace player
