/*
 * Turns the command line and the environment's window id into options, or into an exit status when
 * nothing is to be drawn. Words are read from left to right, and the first bad one, or a request
 * for help or the version, ends the parse. The window is settled only after the last word, since
 * it depends on which options were given. Number parsing is strict: text left over after the
 * digits makes a value invalid.
 */
#include "screensaver/hack_options.h"

#include "player/os/exit_status.h"

#include <charconv>
#include <cstdio>

namespace player {

namespace {

// X resource ids have their top three bits clear.
constexpr unsigned long largest_window_id = 0x1FFFFFFF;

constexpr std::string_view help_text =
    R"(Usage: vga-demos [--root | --window-id ID] [option...]
The intro and burn as an XScreenSaver display mode: both programs computed bit for bit, one after
the other for ever, drawn into a window that XScreenSaver (or another program) gives it. The
picture has the 4:3 shape of a VGA monitor, at the largest whole multiple of 320 x 240 that fits
the window, black around it. No key is read; SIGTERM ends it, as does the window's end.

Where to draw:
  --root                  the root window, or the one XSCREENSAVER_WINDOW names when it is set
  --window-id ID          the window ID (decimal or 0x hex), whatever else is given
  --display NAME          the X display (default: DISPLAY)
What to show:
  --program both|intro|burn
                          both programs one after the other (default), or one of them
  --crt                   the picture as a VGA monitor showed it: scan lines, a glowing beam
  --speed PERCENT         10 to 1000 (default 100: one boundary per refresh of the VGA)
Other:
  -h, --help              this text
  --version               the version
)";

struct Words {
    std::span<const char* const> arguments;
    std::size_t next = 1;
};

void refuse(const std::string& why) {
    std::fprintf(stderr, "%.*s: %s (see --help)\n", static_cast<int>(hack_name.size()),
                 hack_name.data(), why.c_str());
}

// Takes plain digits alone: "50" gives 50, while "50%", "+50" and "" give none, as does "5", which
// is below the slowest speed.
std::optional<int> parse_percent(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // has to be compared as well.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < slowest_speed_percent || value > fastest_speed_percent) return std::nullopt;
    return value;
}

} // namespace

std::vector<const Demo*> HackOptions::demos() const {
    // The order of the returned list is the order of play.
    switch (programs) {
    case HackPrograms::intro:
        return {&intro_demo};
    case HackPrograms::burn:
        return {&burn_demo};
    case HackPrograms::both:
        break;
    }
    return {&intro_demo, &burn_demo};
}

Rate HackOptions::rate() const {
    // The percentage multiplies the frames and its 100 the seconds, so nothing is divided here: at
    // 50 percent, 50 times the frames in 100 times the seconds is half the rate.
    return {mode_13h_refresh.frames * speed_percent, mode_13h_refresh.seconds * 100};
}

std::optional<unsigned long> parse_window_id(std::string_view text) {
    int base = 10;
    // A prefix needs at least one character after it. "0x1f" is read as 1f in base 16, which is
    // 31; a bare "0x" stays decimal, stops at the x and is refused below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned long id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, base);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return {};
    // Zero is X's None and names no window.
    if (id == 0 || id > largest_window_id) return {};
    return id;
}

HackCommandLine parse_hack_command_line(std::span<const char* const> arguments,
                                        const char* xscreensaver_window) {
    HackCommandLine result;
    HackOptions& options = result.options;
    bool root = false;
    // Ends the parse with the reason printed and usage_status set. Options gathered so far stay in
    // the result, but run_hack looks at exit_status first.
    const auto refused = [&](const std::string& why) {
        refuse(why);
        result.exit_status = usage_status;
        return result;
    };
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view word = arguments[i];
        // A lone "-" is refused here too, so word[1] below exists.
        if (word.size() < 2 || word[0] != '-')
            return refused("unexpected '" + std::string(word) + "'");
        // Hacks take -root as well as --root.
        const std::string_view name = word.substr(word[1] == '-' ? 2 : 1);
        // "--speed=50" gives the option "speed" and the attached value "50". "--display=" gives an
        // attached value that is empty, which differs from having none.
        std::string_view option = name.substr(0, name.find('='));
        std::optional<std::string_view> attached;
        if (option.size() < name.size()) attached = name.substr(option.size() + 1);
        // Without an attached value the next word is used up by advancing i, whatever it looks
        // like: in "--speed --crt" the value is "--crt", which is then refused as a percentage.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (attached) return attached;
            if (i + 1 < arguments.size()) return std::string_view(arguments[++i]);
            return std::nullopt;
        };
        const bool takes_value = option == "window-id" || option == "display" ||
                                 option == "program" || option == "speed";
        // Switches refuse a value instead of ignoring it, so "--crt=0" cannot turn the effect on
        // by surprise.
        if (attached && !takes_value)
            return refused("--" + std::string(option) + " takes no value");
        // Takes effect where it stands: "--help --bogus" prints the help, "--bogus --help" is
        // refused.
        if (option == "help" || word == "-h") {
            // fputs needs a terminating null, which the view has because it covers a whole string
            // literal.
            std::fputs(help_text.data(), stdout);
            result.exit_status = 0;
            return result;
        }
        if (option == "version") {
            std::printf("%.*s %s\n", static_cast<int>(hack_name.size()), hack_name.data(),
                        HACK_VERSION);
            result.exit_status = 0;
            return result;
        }
        if (option == "root") {
            root = true;
        } else if (option == "crt") {
            options.crt = true;
        } else if (takes_value) {
            const auto text = value();
            if (!text) return refused("--" + std::string(option) + " needs a value");
            if (option == "window-id") {
                // Given twice, the later id replaces the earlier one; the other options behave
                // likewise.
                options.window_id = parse_window_id(*text);
                if (!options.window_id)
                    return refused("--window-id expects a window id, decimal or 0x hex, got '" +
                                   std::string(*text) + "'");
            } else if (option == "display") {
                options.display = *text;
            } else if (option == "program") {
                if (*text == "both") {
                    options.programs = HackPrograms::both;
                } else if (*text == "intro") {
                    options.programs = HackPrograms::intro;
                } else if (*text == "burn") {
                    options.programs = HackPrograms::burn;
                } else {
                    return refused("--program expects both, intro or burn, got '" +
                                   std::string(*text) + "'");
                }
            } else {
                // Only speed is left here, as takes_value admits four names and three are handled
                // above.
                const auto percent = parse_percent(*text);
                if (!percent)
                    return refused("--speed expects a percentage from 10 to 1000, got '" +
                                   std::string(*text) + "'");
                options.speed_percent = *percent;
            }
        } else {
            return refused("unknown option '" + std::string(word) + "'");
        }
    }
    // An id from the command line wins. Next comes a non-empty environment value, even beside
    // --root, and a malformed one is refused, not passed over. With --root alone window_id stays
    // empty, which TargetWindow::open takes as the root window.
    if (!options.window_id && xscreensaver_window != nullptr && *xscreensaver_window != '\0') {
        options.window_id = parse_window_id(xscreensaver_window);
        if (!options.window_id)
            return refused("XSCREENSAVER_WINDOW is not a window id: '" +
                           std::string(xscreensaver_window) + "'");
    } else if (!options.window_id && !root) {
        return refused("no window to draw in: XScreenSaver runs it with one, else give --root or "
                       "--window-id ID");
    }
    return result;
}

} // namespace player
