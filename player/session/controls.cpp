/*
 * Holds one constant table that ties keys to actions and places, and derives from it both key
 * lookup and the help text. A pressed key is matched against rows and keys that work in its place,
 * giving an action and the key's position in its row. For help, rows are filtered by place and
 * program, given readable labels, and laid out as lines. Keeping both on the same table makes the
 * help follow a change of keys.
 */
#include "player/session/controls.h"

#include <algorithm>
#include <array>

namespace player {

namespace {

// The terminal is left out, so pointer entries neither match there nor appear in help for the
// terminal alone.
constexpr unsigned pointer = in_the_window | on_the_page;

constexpr Key pause_keys[] = {{" "}, {"Click", pointer}};
constexpr Key step_back_keys[] = {{"ArrowLeft"}, {","}};
constexpr Key step_forward_keys[] = {{"ArrowRight"}, {"."}};
constexpr Key second_back_keys[] = {{"Shift+ArrowLeft"}, {"PageUp"}, {"WheelDown", pointer}};
constexpr Key second_forward_keys[] = {{"Shift+ArrowRight"}, {"PageDown"}, {"WheelUp", pointer}};
constexpr Key first_keys[] = {{"Home"}};
constexpr Key end_keys[] = {{"End"}};
// The order matters: a key's position in this list is the phase number it yields.
constexpr Key phase_keys[] = {{"1"}, {"2"}, {"3"}, {"4"}};
constexpr Key slower_keys[] = {{"-"}};
// "=" is the unshifted "+" of many layouts.
constexpr Key faster_keys[] = {{"+"}, {"="}};
constexpr Key real_speed_keys[] = {{"0"}};
// A browser keeps F12 for its own tools.
constexpr Key screenshot_keys[] = {{"s"}, {"F12"}};
constexpr Key page_screenshot_keys[] = {{"s"}};
constexpr Key info_keys[] = {{"i"}};
constexpr Key help_keys[] = {{"h"}, {"?"}};
constexpr Key quit_keys[] = {{"q"}};
constexpr Key escape_keys[] = {{"Escape"}};
constexpr Key page_stop_keys[] = {{"Escape"}, {"q"}};
constexpr Key fullscreen_keys[] = {{"F11"}, {"Alt+Enter"}, {"f"}, {"DoubleClick", pointer}};
constexpr Key crt_keys[] = {{"c"}};

// A key may stand in several rows if their places don't overlap, as Escape does for window,
// terminal and page; with an overlap the earlier row would win. The array size must match the
// rows, since a surplus would add an empty row whose action is Action::pause.
constexpr std::array<Control, 21> table{{
    {pause_keys, Action::pause, "pause or play on"},
    {step_back_keys, Action::step_back, "one boundary back, pausing"},
    {step_forward_keys, Action::step_forward, "one boundary forward, pausing"},
    {second_back_keys, Action::second_back, "one second (70 boundaries) back"},
    {second_forward_keys, Action::second_forward, "one second forward"},
    {first_keys, Action::first, "the first boundary"},
    {end_keys, Action::end, "the end of the run"},
    {phase_keys, Action::phase, "the start of the circles, smear, rotozoom or sort wipe"},
    {slower_keys, Action::slower, "half the speed (down to 1/16)"},
    {faster_keys, Action::faster, "double the speed (up to 16 times)"},
    {real_speed_keys, Action::real_speed, "real speed"},
    {screenshot_keys, Action::screenshot, "save the picture on screen as an exact PNG",
     in_the_viewers},
    {page_screenshot_keys, Action::screenshot, "download the picture on screen as an exact PNG",
     on_the_page},
    {info_keys, Action::info, "show the program, boundary, time, phase and speed"},
    {help_keys, Action::help, "show these keys"},
    {quit_keys, Action::quit, "quit", in_the_viewers},
    {escape_keys, Action::leave, "leave full screen, or quit", in_the_window},
    {escape_keys, Action::quit, "quit", in_the_terminal},
    // A page is left by going elsewhere: there the keys only stop it.
    {page_stop_keys, Action::quit, "pause, and put away what is over the picture", on_the_page},
    {fullscreen_keys, Action::fullscreen, "full screen, or back", in_the_window | on_the_page},
    {crt_keys, Action::crt, "the picture as a VGA monitor showed it, or exact",
     in_the_window | on_the_page},
}};

// Indexed by the enum's value, so the order must follow Action exactly: step_back has value 1 and
// takes the second name.
constexpr std::array<std::string_view, 18> action_names{
    "pause", "step_back", "step_forward", "second_back", "second_forward", "first",
    "end",   "phase",     "slower",       "faster",      "real_speed",     "screenshot",
    "info",  "help",      "quit",         "leave",       "fullscreen",     "crt"};

struct KeyLabel {
    std::string_view key;
    std::string_view label;
};
// Keys absent from this list are shown under their own names.
constexpr std::array<KeyLabel, 14> key_labels{{
    {" ", "Space"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"PageUp", "PgUp"},
    {"PageDown", "PgDn"},
    {",", "comma"},
    {".", "period"},
    {"Click", "click"},
    {"DoubleClick", "double click"},
    {"WheelUp", "wheel up"},
    {"WheelDown", "wheel down"},
    {"Escape", "Escape"},
}};

// Where a row works, said for a help of more places than that.
std::string_view place_note(unsigned places) {
    if (places == in_the_window) return " (in the window)";
    if (places == in_the_terminal) return " (in the terminal)";
    if (places == on_the_page) return " (on the page)";
    return "";
}

} // namespace

std::span<const Control> controls() {
    return table;
}

std::optional<KeyAction> action_for_key(std::string_view key, Place place) {
    for (const Control& control : table) {
        // Both the row and the key must allow the place: Click is refused in the terminal although
        // the pause row works everywhere.
        if ((control.places & place) == 0) continue;
        const auto found =
            std::find_if(control.keys.begin(), control.keys.end(),
                         [&](const Key& k) { return k.name == key && (k.places & place) != 0; });
        // The position is returned for every action but has meaning for `phase` alone, where "3"
        // gives 2.
        if (found != control.keys.end())
            return KeyAction{control.action, static_cast<int>(found - control.keys.begin())};
    }
    // An unknown key, or one that doesn't work in this place, gives no action.
    return std::nullopt;
}

std::string_view action_name(Action action) {
    return action_names[static_cast<std::size_t>(action)];
}

std::string key_label(std::string_view key) {
    std::string modifiers;
    // Splits at the last plus: "Shift+ArrowLeft" becomes "Shift+" and "ArrowLeft", giving
    // "Shift+Left". Requiring a position above 0 keeps the plain "+" key whole.
    if (const std::size_t plus = key.rfind('+'); plus != std::string_view::npos && plus > 0) {
        modifiers = key.substr(0, plus + 1);
        key = key.substr(plus + 1);
    }
    for (const KeyLabel& known : key_labels)
        if (known.key == key) return modifiers + std::string(known.label);
    return modifiers + std::string(key);
}

std::vector<ShownControl> controls_in(unsigned places, const Demo& demo) {
    std::vector<ShownControl> shown;
    for (const Control& control : table) {
        // The places asked for in which this row works; the keys are then filtered by this
        // narrower set.
        const unsigned here = control.places & places;
        if (here == 0) continue;
        // A program of one phase has no phase to go to but the first boundary.
        if (control.action == Action::phase && demo.phase_starts.size() < 2) continue;
        ShownControl row{{}, {}, control.action, std::string(control.description)};
        for (const Key& key : control.keys)
            if ((key.places & here) != 0) row.keys.push_back(key.name);
        // Phase keys beyond the program's phases are dropped, and the rest share one label. Four
        // keys and four phases give "1 to 4", with all four still in `keys`. The check above
        // ensures at least two phases here.
        const std::size_t phases = std::min(row.keys.size(), demo.phase_starts.size());
        if (control.action == Action::phase) {
            row.keys.resize(phases);
            row.labels.push_back(std::string(row.keys.front()) + " to " +
                                 std::string(row.keys.back()));
        } else {
            for (const std::string_view key : row.keys) row.labels.push_back(key_label(key));
        }
        // A row that works in every place asked for needs no note. In help for window and terminal
        // together, the crt row works in the window only and gets " (in the window)".
        if (here != places) row.description += place_note(here);
        shown.push_back(std::move(row));
    }
    return shown;
}

std::string keys_label(const ShownControl& control) {
    std::string label;
    for (const std::string& part : control.labels) label += (label.empty() ? "" : ", ") + part;
    return label;
}

std::vector<std::string> controls_help_lines(unsigned places, const Demo& demo) {
    // Labels longer than this stand on a line of their own, so that the lines stay short.
    constexpr std::size_t longest_beside = 18;
    const std::vector<ShownControl> shown = controls_in(places, demo);
    std::vector<std::string> labels;
    std::size_t column = 0;
    for (const ShownControl& row : shown) {
        std::string label = keys_label(row);
        // Only short labels set the column, with two spaces after the widest; a long one would
        // push every description to the right.
        if (label.size() <= longest_beside) column = std::max(column, label.size() + 2);
        labels.push_back(std::move(label));
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        std::string line = std::move(labels[i]);
        // A short label fits by the way `column` was made. "Shift+Left, PgUp, wheel down" has 28
        // characters, while `column` is at most 20, so it gets its own line and its description
        // follows on the next, indented to the column.
        if (line.size() + 2 > column) {
            lines.push_back(std::move(line));
            line.clear();
        }
        line.resize(column, ' ');
        lines.push_back(line + shown[i].description);
    }
    return lines;
}

std::string screenshot_stem(std::string_view program, std::optional<int> boundary) {
    std::string number = boundary ? std::to_string(*boundary) : std::string("text");
    // Padding to four digits makes names sort in boundary order up to 9999; longer numbers are
    // kept whole.
    if (boundary && number.size() < 4) number.insert(0, 4 - number.size(), '0');
    return std::string(program) + "-" + number;
}

} // namespace player
