#include "player/session/controls.h"

#include <algorithm>
#include <array>

namespace player {

namespace {

using Keys = std::array<std::string_view, 2>;

constexpr std::array<std::string_view, 2> pause_keys{" ", "Click"};
constexpr std::array<std::string_view, 1> step_back_keys{"ArrowLeft"};
constexpr std::array<std::string_view, 1> step_forward_keys{"ArrowRight"};
constexpr Keys second_back_keys{"Shift+ArrowLeft", "PageUp"};
constexpr Keys second_forward_keys{"Shift+ArrowRight", "PageDown"};
constexpr std::array<std::string_view, 1> first_keys{"Home"};
constexpr std::array<std::string_view, 1> end_keys{"End"};
constexpr std::array<std::string_view, 4> phase_keys{"1", "2", "3", "4"};
constexpr std::array<std::string_view, 1> slower_keys{"-"};
constexpr std::array<std::string_view, 1> faster_keys{"+"};
constexpr Keys real_speed_keys{"0", "="};
constexpr Keys screenshot_keys{"s", "F12"};
constexpr std::array<std::string_view, 1> info_keys{"i"};
constexpr Keys help_keys{"h", "?"};
constexpr Keys quit_keys{"Escape", "q"};
constexpr std::array<std::string_view, 3> fullscreen_keys{"F11", "Alt+Enter", "f"};
constexpr std::array<std::string_view, 1> crt_keys{"c"};

constexpr std::array<Control, 17> table{{
    {pause_keys, "Space, click", Action::pause, "pause or play on"},
    {step_back_keys, "Left", Action::step_back, "one boundary back, pausing"},
    {step_forward_keys, "Right", Action::step_forward, "one boundary forward, pausing"},
    {second_back_keys, "Shift+Left, PgUp", Action::second_back, "one second (70 boundaries) back"},
    {second_forward_keys, "Shift+Right, PgDn", Action::second_forward, "one second forward"},
    {first_keys, "Home", Action::first, "the first boundary"},
    {end_keys, "End", Action::end, "the text screen at the end"},
    {phase_keys, "1 to 4", Action::phase,
     "the start of the intro's circles, smear, rotozoom or sort wipe"},
    {slower_keys, "-", Action::slower, "half the speed (down to 1/16)"},
    {faster_keys, "+", Action::faster, "double the speed (up to 16 times)"},
    {real_speed_keys, "0, =", Action::real_speed, "real speed"},
    {screenshot_keys, "s, F12", Action::screenshot,
     "save the picture on screen as an exact PNG in this folder"},
    {info_keys, "i", Action::info, "show the program, boundary, phase and speed"},
    {help_keys, "h, ?", Action::help, "show these keys"},
    {quit_keys, "Escape, q", Action::quit, "quit"},
    {fullscreen_keys, "F11, Alt+Enter, f", Action::fullscreen, "full screen"},
    {crt_keys, "c", Action::crt,
     "the picture as a VGA monitor showed it, or exact (not in the terminal)"},
}};

} // namespace

std::span<const Control> controls() {
    return table;
}

std::optional<KeyAction> action_for_key(std::string_view key) {
    for (const Control& control : table) {
        const auto found = std::find(control.keys.begin(), control.keys.end(), key);
        if (found != control.keys.end())
            return KeyAction{control.action, static_cast<int>(found - control.keys.begin())};
    }
    return std::nullopt;
}

std::string_view action_name(Action action) {
    static constexpr std::array<std::string_view, 17> names{
        "pause", "step_back",  "step_forward", "second_back", "second_forward", "first", "end",
        "phase", "slower",     "faster",       "real_speed",  "screenshot",     "info",  "help",
        "quit",  "fullscreen", "crt"};
    return names[static_cast<std::size_t>(action)];
}

std::string controls_help(std::string_view indent) {
    constexpr std::size_t label_width = 20;
    std::string help;
    for (const Control& control : table) {
        help += indent;
        help += control.label;
        help.append(label_width > control.label.size() ? label_width - control.label.size() : 1,
                    ' ');
        help += control.description;
        help += '\n';
    }
    return help;
}

std::string screenshot_stem(std::string_view program, std::optional<int> boundary) {
    std::string number = boundary ? std::to_string(*boundary) : std::string("text");
    if (boundary && number.size() < 4) number.insert(0, 4 - number.size(), '0');
    return std::string(program) + "-" + number;
}

} // namespace player
