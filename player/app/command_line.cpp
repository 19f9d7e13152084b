/*
 * Turns the command line into a ParseResult. CLI11 first collects the options, many of them as
 * plain text; then the code finds the mode and viewer, refuses options that do nothing there, and
 * converts and checks the values. One table of places drives the headings of the help, the choice
 * of viewer and those refusals. Helpers report a bad value by throwing a CLI11 exception, which
 * parse_command_line catches at its end to print one line and set the exit status.
 */
#include "player/app/command_line.h"

#include "player/app/help_text.h"
#include "player/app/version.h"
#include "player/export/naming.h"
#include "player/os/exit_status.h"
#include "player/session/controls.h"
#include "player/session/pacing.h"

#include <CLI/CLI.hpp>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

namespace player {

namespace {

constexpr int max_scale = 16;
// Also written out as 16384 in parse_size's message, so the two change together.
constexpr int max_dimension = 16384;
constexpr int max_benchmark_runs = 100000;
// Also written out as 3600 in parse_hold's message and in the description of --hold.
constexpr double max_hold_seconds = 3600;
constexpr std::size_t option_column = 26; // where --help's descriptions of options start
constexpr std::size_t key_column = 22;

// Where an option has an effect. An option given where it has none is refused.
enum Where : unsigned {
    // One bit for each place, so that a set of places is an OR of them and "works here" is an AND
    // that is not zero.
    in_framehash = 1U << 0,
    in_verify = 1U << 1,
    in_benchmark = 1U << 2,
    in_export = 1U << 3,
    in_window = 1U << 4,
    in_terminal = 1U << 5,
    // Every place but in_verify: 1 + 4 + 8 + 16 + 32 = 61.
    computing = in_framehash | in_benchmark | in_export | in_window | in_terminal,
    playing = in_window | in_terminal,
};

// The name carries its dashes, as CLI11 is asked for it in that form. It has to match an option
// declared in parse_command_line, where get_option throws for a name it does not know.
struct OptionPlace {
    std::string_view name;
    unsigned where;
};

// The options that belong to some modes only; the mode options themselves come first.
constexpr std::array<OptionPlace, 30> option_places{{
    {"--framehash", in_framehash},
    {"--verify", in_verify},
    {"--benchmark", in_benchmark},
    {"--export", in_export},
    {"--window", in_window},
    {"--terminal", in_terminal},
    {"--plain", computing},
    {"--fps", in_export | playing},
    {"--frames", computing},
    {"--stats", playing},
    {"--paused", playing},
    {"--integer-scale", in_window},
    {"--graphics", in_terminal},
    {"--no-aspect", in_export | playing},
    {"--font", in_export | in_window | in_terminal},
    {"--scale", in_window},
    {"--fullscreen", in_window},
    {"--crt", in_export | in_window},
    {"--exit-at-end", playing},
    {"--screenshot", in_window},
    {"--screenshot-dir", playing},
    {"--desktop", playing},
    {"--format", in_export},
    {"--lossless", in_export},
    {"--crf", in_export},
    {"--preset", in_export},
    {"--size", in_export},
    {"--hold", in_export | playing},
    {"--loop", in_export | playing},
    {"--no-clobber", in_export},
}};

// `where` is compared as a whole set, so a new combination of places in option_places needs a row
// of its own here. Several sets may share one text, as the three for "Checking" do.
struct Heading {
    unsigned where;
    std::string_view text;
};
// The headings of --help and of the manual page, in their order: each says where the options
// under it work, so that an option's place and its heading cannot disagree.
constexpr std::array<Heading, 10> headings{{
    {in_window, "Window"},
    {in_terminal, "Terminal"},
    {playing, "Window and terminal"},
    {playing | in_export, "Window, terminal and exports"},
    {in_window | in_export, "Window and exports"},
    {in_export, "Exports"},
    {computing, "Everywhere but --verify"},
    {in_framehash, "Checking"},
    {in_verify, "Checking"},
    {in_benchmark, "Checking"},
}};
constexpr std::string_view other_heading = "Other"; // options of no place: --help, --version

// Looks for the same set, not an overlapping one: in_export | playing is 8 + 48 = 56 and finds
// "Window, terminal and exports", though in_window is a part of it. An unknown set gives empty
// text.
constexpr std::string_view heading_of(unsigned where) {
    for (const Heading& heading : headings) {
        if (heading.where == where) return heading.text;
    }
    return {};
}
// Evaluated while compiling, so an option whose set of places has no heading stops the build
// instead of going missing from its group in --help.
static_assert(std::none_of(option_places.begin(), option_places.end(),
                           [](const OptionPlace& place) {
                               return heading_of(place.where).empty();
                           }),
              "every set of places an option works in needs its heading");
constexpr int max_crf = 63; // VP9's; H.264's ends at 51, which the export checks
constexpr std::array<std::string_view, 10> x264_presets{
    "ultrafast", "superfast", "veryfast", "faster",   "fast",
    "medium",    "slow",      "slower",   "veryslow", "placebo"};

// The presets as a list in prose: "ultrafast, superfast, ... or placebo".
std::string preset_names() {
    std::string names;
    for (const std::string_view preset : x264_presets) {
        // The separator goes before each name but the first, and it is " or " only when the name
        // about to be added is the last of the array.
        if (!names.empty()) names += preset == x264_presets.back() ? " or " : ", ";
        names += preset;
    }
    return names;
}

// CLI11 joins the two as "--fps: expected ...", and the catch at the end of parse_command_line
// prints that. As this never returns, callers may use the value they checked right after it.
[[noreturn]] void refuse(const std::string& option, const std::string& why) {
    throw CLI::ValidationError(option, why);
}

std::optional<int> parse_int(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number has to fill the whole text, so "12a" gives none, as do empty text, a leading
    // space or plus sign, and a value too large for an int. A minus sign is read, so callers check
    // the range themselves.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Both ends of the range are allowed. The text is quoted in the message as it was typed.
int parse_int_in(const std::string& option, const std::string& text, int low, int high,
                 const std::string& what) {
    const auto value = parse_int(text);
    if (!value || *value < low || *value > high) {
        refuse(option, "expected " + what + " from " + std::to_string(low) + " to " +
                           std::to_string(high) + ", got '" + text + "'");
    }
    return *value;
}

// A time into the run: "1:02.5" (minutes and seconds, with hours before them too) or "62.5s";
// none for text of another form.
std::optional<Clock::duration> parse_time(std::string_view text) {
    // The suffix decides the form: with "s" a single field of seconds, without it two or three
    // fields split by colons.
    const bool in_seconds = text.ends_with('s');
    if (in_seconds) text.remove_suffix(1);
    const std::size_t most_fields = in_seconds ? 1 : 3;
    std::vector<std::string_view> fields;
    for (std::size_t colon = text.find(':'); colon != std::string_view::npos;
         colon = text.find(':')) {
        // Each pass cuts off the text before a colon. What remains after the last colon is added
        // below, so `fields` has at least one entry.
        fields.push_back(text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    fields.push_back(text);
    // A bare number such as "5" ends here with no time, which lets parse_frames read it as a
    // boundary's number.
    if (fields.size() > most_fields || (!in_seconds && fields.size() < 2)) return std::nullopt;
    // The seconds may have a fraction, to the nanosecond.
    std::string_view& last = fields.back();
    std::string_view fraction;
    // `last` refers to the entry in `fields`, so cutting off the fraction leaves whole digits
    // there for the loop below. "5." and more than nine decimals are refused.
    if (const std::size_t point = last.find('.'); point != std::string_view::npos) {
        fraction = last.substr(point + 1);
        last = last.substr(0, point);
        if (fraction.empty() || fraction.size() > 9) return std::nullopt;
    }
    int64_t seconds = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto value = parse_int(fields[i]);
        // Every field but the first is below 60, in two digits.
        const bool first = i == 0;
        // The first field has no upper limit, so "90:00" is 5400 seconds, while "1:2" and "1:75"
        // are refused.
        if (fields[i].empty() || !value || *value < 0 ||
            (!first && (*value >= 60 || fields[i].size() != 2)))
            return std::nullopt;
        // Each further field makes the earlier ones worth sixty times more: "1:02:03" goes from 1
        // to 62 to 3723 seconds.
        seconds = seconds * 60 + *value;
    }
    int64_t nanoseconds = 0;
    // Reads the fraction as nine digits, filling up with zeros on the right: ".5" becomes
    // 500000000 ns, and no fraction gives 0. This is also where a character that is not a digit is
    // found.
    for (std::size_t i = 0; i < 9; ++i) {
        const char digit = i < fraction.size() ? fraction[i] : '0';
        if (digit < '0' || digit > '9') return std::nullopt;
        nanoseconds = nanoseconds * 10 + (digit - '0');
    }
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(seconds) +
                                                       std::chrono::nanoseconds(nanoseconds));
}

FrameSelection parse_frames(const std::string& text, int boundary_count) {
    // The first boundary lies after the last, so the selection holds no boundary at all, only the
    // text screen after them.
    if (text == "text") return {boundary_count + 1, boundary_count, true};
    // Without a dash, find gives npos and substr takes the whole text, so "7" is both first and
    // last. "7-" leaves the last part empty, which means the last boundary; "-7" leaves the first
    // empty and is refused.
    const auto dash = text.find('-');
    const std::string first_text = text.substr(0, dash);
    const std::string last_text = dash == std::string::npos ? first_text : text.substr(dash + 1);
    const Clock::duration length = run_time_of(boundary_count + 1);
    // A boundary's number, or the boundary on screen at a time; a time past the end is the
    // last boundary's, and nothing starts there.
    const auto boundary = [&](const std::string& part) -> std::optional<int> {
        // The time form is tried first; a plain number is no time and goes on to parse_int.
        if (const auto time = parse_time(part)) return std::min(boundary_at(*time), boundary_count);
        return parse_int(part);
    };
    const auto first = boundary(first_text);
    const auto last = last_text.empty() ? std::optional(boundary_count) : boundary(last_text);
    if (!first || !last) {
        refuse("--frames",
               "expected A-B, N, A- or text, boundaries or times (0:05, 5s), got '" + text + "'");
    }
    // The lambda above has already brought a late time back to the last boundary, so without this
    // check a start beyond the run would silently select that one.
    if (const auto start = parse_time(first_text); start && *start >= length)
        refuse("--frames", "'" + text + "' starts past the end of the run, " + clock_text(length));
    // Numbers are not clamped as times are, so a last boundary beyond the run is refused here, and
    // so is a reversed range such as "20-10".
    if (*first < 1 || *last > boundary_count || *first > *last) {
        refuse("--frames", "'" + text + "' is not within 1-" + std::to_string(boundary_count) +
                               " in increasing order");
    }
    // The third value is set when the selection reaches the last boundary, so that the run's end
    // belongs to it.
    return {*first, *last, *last == boundary_count};
}

std::optional<int> parse_fps(const std::string& text) {
    // No value stands for "max". options.fps_given is what tells this from an --fps that was not
    // given.
    if (text == "max") return std::nullopt;
    const auto fps = parse_int(text);
    if (!fps || *fps < 1 || *fps > largest_fps)
        refuse("--fps",
               "expected 1 to " + std::to_string(largest_fps) + " or max, got '" + text + "'");
    return *fps;
}

std::string lower(std::string text) {
    // Converted to unsigned char first, because tolower is undefined for the negative values a
    // plain char can have.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Names are kept in lower case here because parse_size lowers the typed text before comparing,
// which is how "4K" matches.
struct UploadSize {
    std::string_view name;
    Size frame;
};
// The frames video sites take, by the names they go by.
constexpr std::array<UploadSize, 3> upload_sizes{
    {{"1080p", {1920, 1080}}, {"1440p", {2560, 1440}}, {"4k", {3840, 2160}}}};

// `whole_pixels` is true only for a named upload size; a size typed as WxH leaves it false, even
// when it has the same numbers.
struct SizeChoice {
    Size frame;
    bool whole_pixels = false;
};

// WxH, or the name of an upload size, whose picture is then made of whole screen pixels.
SizeChoice parse_size(const std::string& text) {
    for (const UploadSize& upload : upload_sizes) {
        if (lower(text) == upload.name) return {upload.frame, true};
    }
    // Splits at the first "x". "640x" leaves an empty height and "1x2x3" the height "2x3"; neither
    // is a number, so both are refused.
    const auto x = text.find('x');
    const auto width = x == std::string::npos ? std::nullopt : parse_int(text.substr(0, x));
    const auto height = x == std::string::npos ? std::nullopt : parse_int(text.substr(x + 1));
    if (!width || !height || *width < 1 || *height < 1 || *width > max_dimension ||
        *height > max_dimension) {
        refuse("--size",
               "expected WxH with each side 1 to 16384, 1080p, 1440p or 4k, got '" + text + "'");
    }
    return {{*width, *height}, false};
}

double parse_hold(const std::string& text) {
    double seconds = 0;
    std::istringstream stream(text);
    // Reading has to stop at the end of the text as well as succeed: "2.5" passes, while "3s"
    // stops at the "s" before the end and is refused. Empty text fails to read.
    stream >> seconds;
    // NaN fails every comparison, so the range is checked the way it lets nothing through.
    if (!stream || !stream.eof() || !(seconds >= 0 && seconds <= max_hold_seconds))
        refuse("--hold", "expected 0 to 3600 seconds, got '" + text + "'");
    return seconds;
}

// Refuses every option given where it has no effect, naming it and the mode.
void refuse_options_without_effect(const CLI::App& app, unsigned mode,
                                   const std::string& mode_name) {
    for (const OptionPlace& place : option_places) {
        // `mode` may hold two bits while no viewer has been chosen, and then an option passes if
        // it works in either. With mode 48 (window and terminal), --crf has 8 & 48 = 0 and is
        // refused.
        if (app.count(std::string(place.name)) > 0 && (place.where & mode) == 0)
            throw CLI::ValidationError(std::string(place.name) + " has no effect " + mode_name);
    }
}

// Writes an answer (--help, --version) on standard output; 0, or 1 with the reason when it
// could not be written, which a full buffer written out midway would hide from a later check.
int print(const std::string& name, const std::string& text) {
    // Cleared so that an old error is not reported as the reason; if the failed write sets none,
    // EIO stands in for it.
    errno = 0;
    // The flush is part of the test because fwrite may only fill the buffer, and a full disk would
    // then show up later.
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (written) return 0;
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", name.c_str(),
                 std::strerror(error));
    return failure_status;
}

// An option's names and value as --help shows them: "-h, --help", "--fps N|max".
std::string option_tag(const CLI::Option& option) {
    std::string tag;
    // CLI11 gives the names without their dashes, so these are put back, short names first. The
    // first name added gets no comma.
    for (const std::string& name : option.get_snames()) tag += (tag.empty() ? "-" : ", -") + name;
    for (const std::string& name : option.get_lnames()) tag += (tag.empty() ? "--" : ", --") + name;
    const std::string& value = option.get_option_text();
    return value.empty() ? tag : tag + " " + value;
}

// What --help prints: how to call the program, what it is, its options under headings that
// say where they work, and the players' keys, wrapped to `width`.
std::string help_text(const CLI::App& app, const Demo& demo, std::size_t width) {
    const std::string name(demo.name);
    // The width of "Usage: ", 7 columns. The later forms are indented by it to line up with the
    // first, and wrapped lines start below the first argument: column 12 for a program with a
    // four-letter name.
    const std::size_t usage_indent = std::string_view("Usage: ").size();
    std::string help;
    for (const std::string_view form :
         {"[--window|--terminal] [OPTION]...", "--export TARGET [OPTION]...",
          "--framehash|--verify|--benchmark [RUNS] [OPTION]..."}) {
        help += wrapped(std::string(help.empty() ? "Usage: " : "") + name + " " + std::string(form),
                        help.empty() ? 0 : usage_indent, usage_indent + name.size() + 1, width);
    }
    help += '\n' + wrapped(app.get_description(), 0, 0, width);
    // The headings dealt with so far. It keeps a heading that has several rows from being listed
    // twice, and it tells the last list which options are left over.
    std::vector<std::string_view> shown;
    const auto list = [&](std::string_view heading, const auto& belongs) {
        const std::vector<const CLI::Option*> listed = app.get_options(belongs);
        // Noted even when no option belongs to the heading, so that it counts as dealt with.
        shown.push_back(heading);
        if (listed.empty()) return;
        help += '\n' + wrapped(std::string(heading) + ":", 0, 0, width);
        for (const CLI::Option* option : listed) {
            help +=
                help_entry(option_tag(*option), option->get_description(), option_column, width);
        }
    };
    for (const Heading& heading : headings) {
        // The three rows of "Checking" share one group, which the first of them lists in full.
        if (std::find(shown.begin(), shown.end(), heading.text) != shown.end()) continue;
        list(heading.text,
             [&](const CLI::Option* option) { return option->get_group() == heading.text; });
    }
    // Takes the options whose group is none of the headings above, so it has to come after the
    // loop that fills `shown`.
    list(other_heading, [&](const CLI::Option* option) {
        return std::find(shown.begin(), shown.end(), option->get_group()) == shown.end();
    });
    help += '\n' +
            wrapped("Keys in the window and the terminal (the programs themselves read none):", 0,
                    0, width);
    for (const ShownControl& control : controls_in(in_the_viewers, demo)) {
        help += help_entry(keys_label(control), control.description, key_column, width);
    }
    return help;
}

} // namespace

// Declares the options, parses, then checks in a fixed order: mode, viewer, options without
// effect, values, combinations. The exit status is set only by the catch blocks at the end, for a
// printed answer or an error; the options are complete only when it is not set.
ParseResult parse_command_line(const Demo& demo, int argc, const char* const* argv) {
    const std::string name(demo.name);
    CLI::App app{"The " + name +
                     " VGA demo, every frame computed as on a DOS PC, shown in a window, a "
                     "terminal or files. With no option it plays in a window, or in the terminal "
                     "where no display can be opened; an option of the window alone, or of the "
                     "terminal alone, chooses that viewer.",
                 name};
    // Keeps CLI11 from refusing unknown arguments itself; they are collected and refused after
    // parsing, in this program's words.
    app.allow_extras();
    app.set_help_flag(); // added last, to be listed last
    ParseResult result;
    Options& options = result.options;
    // These values are taken as text, so that words such as "max" and "1080p" are possible and the
    // messages can quote what was typed. They are converted once the mode is known.
    std::string benchmark_text;
    std::string fps_text;
    std::string frames_text;
    std::string size_text;
    std::string scale_text;
    std::string hold_text;
    std::string crf_text;
    std::string graphics_text;
    bool window = false;
    bool terminal = false;
    // Set by --no-aspect, and so the opposite of options.aspect, which is filled in after parsing.
    bool square = false;

    // In the order --help lists them under each heading.
    app.add_flag("--window", window, "Play in a window");
    app.add_option("--scale", scale_text,
                   "Starting window size, 320 x 240 times N (default 3, less where the screen is "
                   "smaller)")
        ->option_text("N");
    app.add_flag("--integer-scale", options.integer_scale,
                 "Show the picture only at whole multiples of 320 x 240 (320 x 200 with "
                 "--no-aspect), so that every pixel has the same size");
    app.add_flag("--fullscreen", options.fullscreen,
                 "Start full screen (Alt+Enter or F11 toggle it)");
    app.add_option("--screenshot", options.screenshot_path,
                   "Save the window's picture as PNG when the last selected boundary is shown, "
                   "then exit")
        ->option_text("FILE.png");

    app.add_flag("--terminal", terminal,
                 "Play in this terminal: every pixel with kitty's graphics or sixel where the "
                 "terminal offers them, else two picture rows to a text row of half blocks");
    app.add_option("--graphics", graphics_text,
                   "How the terminal draws, instead of what it answers it can do: sixel, kitty's "
                   "graphics or half blocks")
        ->option_text("sixel|kitty|blocks");

    app.add_flag("--stats", options.stats,
                 "When the viewer ends, print the boundaries computed, shown and skipped, the "
                 "frames drawn and late, and the longest wait between two shown boundaries");
    app.add_flag("--paused", options.paused, "Start paused at the first selected boundary");
    app.add_flag("--exit-at-end", options.exit_at_end,
                 "End at once when the program ends, instead of holding its end (the intro's "
                 "text screen, burn's last picture) until a key");
    app.add_option("--screenshot-dir", options.screenshot_folder,
                   "Folder that s saves pictures in (default this folder, or the pictures folder "
                   "with --desktop)")
        ->option_text("DIR");
    app.add_flag("--desktop", options.from_desktop,
                 "As started from the desktop's menu, which runs it so: s saves pictures in the "
                 "pictures folder (XDG_PICTURES_DIR, else ~/Pictures)");

    app.add_option("--fps", fps_text,
                   "Boundaries shown or exported per second, 1 to " + std::to_string(largest_fps) +
                       " (default one per VGA refresh, about 70.086), or max: each in turn as "
                       "fast as the display takes them")
        ->option_text("N|max");
    app.add_flag("--no-aspect", square, "Square pixels instead of the 4:3 shape of a VGA monitor");
    app.add_flag("--loop", options.loop,
                 "Play for ever: the window, the terminal, a GIF or a WebP holds the end for "
                 "--hold seconds, then starts again from the first selected boundary");
    app.add_option("--hold", hold_text,
                   "Seconds the end is held: the text screen ending a GIF, WebP or video, 0 to "
                   "3600 (default 3), and with --loop the end in the window and the terminal")
        ->option_text("SECONDS");

    app.add_flag("--crt", options.crt,
                 "The picture as a VGA monitor showed it: 400 scan lines, a blooming beam, an "
                 "aperture grille (c toggles it); in exports, PNG frames and video of 800 lines "
                 "or more");
    app.add_option("--font", options.font_path,
                   "PSF 1 or 2 console font for the text screen, gzipped or not (default the "
                   "system's 8 x 16 font from console-data)")
        ->option_text("FILE");

    app.add_option("--export", options.export_target,
                   "Write the frames to TARGET instead of playing them: a folder or a numbered "
                   "name such as frames/%04d.png for PNG frames, a file named for its format (" +
                       name + ".gif, " + name + ".webp, " + name + ".mp4, " + name +
                       ".html for the web page, ...; shot.png for one boundary or the text "
                       "screen), or - for standard output (raw frames unless --format says "
                       "another)")
        ->option_text("TARGET");
    app.add_option("--format", options.format, "The export's format where TARGET's name says none")
        ->option_text(export_format_names("|", "|"));
    app.add_flag("--lossless", options.lossless,
                 "Video that keeps every pixel (FFV1 in .mkv, lossless VP9 in RGB in .webm and "
                 ".mp4)");
    app.add_option("--crf", crf_text,
                   "Lossy video's constant rate factor: lower is closer to the frames and larger; "
                   "H.264 0 to 51 (default 20), VP9 in .webm 0 to 63 (default 32)")
        ->option_text("N");
    app.add_option("--preset", options.preset,
                   "x264's speed for lossy H.264 (.mp4, .mkv, .mov), ultrafast to placebo "
                   "(default medium): a slower one is smaller at the same --crf")
        ->option_text("NAME");
    app.add_option("--size", size_text,
                   "Picture size of the export (default 320x200 for PNG and raw frames, 640x480 "
                   "for GIF and WebP, 1600x1200 for video); 1080p, 1440p and 4k: the largest "
                   "picture in that frame whose pixels are all the same whole size, centred on "
                   "black")
        ->option_text("WxH|1080p|1440p|4k");
    app.add_flag("--no-clobber", options.no_clobber,
                 "Refuse a target that exists (a file, or any file of a PNG set's name) instead "
                 "of replacing it");

    app.add_option("--frames", frames_text,
                   "Only boundaries A to B (also N, A- or text: only the intro's text screen at "
                   "the end); each may be a time into the run instead, as 0:05 or 5s")
        ->option_text("A-B|text");
    app.add_flag("--plain", options.plain,
                 "Compute with the plain effect loops, not the fast paths");

    app.add_flag("--framehash")
        ->description("Print one line per boundary (N PHASE INDEX_SHA256 RGB_SHA256), then the "
                      "text screen's hash");
    app.add_flag("--verify")
        ->description("Compute the run on every code path this processor offers and check each "
                      "boundary against the built-in golden hashes");
    // The number may be left out. The text is then empty and options.benchmark_runs keeps its
    // default.
    app.add_option("--benchmark", benchmark_text,
                   "Compute the whole run RUNS times (default 10) and print how fast")
        ->expected(0, 1)
        ->option_text("[RUNS]");
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.set_version_flag("--version", version_text(name), "Print the version and exit");
    // Comes after the declarations because get_option needs each option to exist. --help and
    // --version are not in the table, keep CLI11's own group and so end up under the last heading.
    for (const OptionPlace& place : option_places)
        app.get_option(std::string(place.name))->group(std::string(heading_of(place.where)));

    try {
        app.parse(argc, argv);
        const std::vector<std::string> extras = app.remaining();
        // Only the first leftover is named; a leading dash decides whether it is called an option
        // or an argument.
        if (!extras.empty()) {
            const std::string& extra = extras.front();
            throw CLI::ValidationError(extra.starts_with('-')
                                           ? "unknown option '" + extra + "'"
                                           : "unexpected argument '" + extra + "'");
        }
        const int modes = static_cast<int>(app.count("--framehash") + app.count("--verify") +
                                           app.count("--benchmark") + app.count("--export"));
        if (modes > 1) {
            throw CLI::ValidationError(
                "choose one of --framehash, --verify, --benchmark and --export");
        }
        if (window && terminal)
            throw CLI::ValidationError("--window and --terminal exclude each other");

        // Whether an option was given that works in this viewer and not in the other. Export is
        // masked out first: --crt works in exports and the window, 24 & 48 = 16, so it chooses the
        // window. --fps works in both viewers, 56 & 48 = 48, and chooses neither.
        const auto chosen = [&](unsigned viewer) {
            return std::any_of(option_places.begin(), option_places.end(),
                               [&](const OptionPlace& place) {
                                   return (place.where & playing) == viewer &&
                                          app.count(std::string(place.name)) > 0;
                               });
        };
        // The window goes first when options of both viewers come without --window or --terminal:
        // --scale with --graphics plays in the window, and --graphics is then refused as having no
        // effect there.
        const bool window_chosen = chosen(in_window);
        // Both viewers at first. This stays so when nothing given chooses one, and the viewer is
        // then automatic.
        unsigned mode = in_window | in_terminal;
        std::string mode_name = "when playing";
        // The modes are tested before the viewers, so --export with --window is an export, and
        // --window is refused for having no effect with it.
        if (app.count("--framehash") > 0) {
            options.mode = Mode::framehash;
            mode = in_framehash;
            mode_name = "with --framehash";
        } else if (app.count("--verify") > 0) {
            options.mode = Mode::verify;
            mode = in_verify;
            mode_name = "with --verify";
        } else if (app.count("--benchmark") > 0) {
            options.mode = Mode::benchmark;
            mode = in_benchmark;
            mode_name = "with --benchmark";
        } else if (app.count("--export") > 0) {
            options.mode = Mode::export_frames;
            mode = in_export;
            mode_name = "with --export";
        } else if (terminal || (!window_chosen && chosen(in_terminal))) {
            // An option of the terminal alone chooses it, unless one of the window's came too.
            mode = in_terminal;
            mode_name = "in the terminal";
        } else if (window_chosen) {
            mode = in_window;
            mode_name = "in the window";
        }
        options.viewer = window || mode == in_window       ? Viewer::window
                         : terminal || mode == in_terminal ? Viewer::terminal
                                                           : Viewer::automatic;
        // Done before the values are read, so an option that is out of place is refused as such,
        // whatever its value.
        refuse_options_without_effect(app, mode, mode_name);

        if (options.mode == Mode::benchmark && !benchmark_text.empty()) {
            options.benchmark_runs = parse_int_in("--benchmark", benchmark_text, 1,
                                                  max_benchmark_runs, "a number of runs");
        }
        // Asks whether the option was given, not whether its text is empty, so an empty value is
        // refused instead of being taken for no choice.
        if (app.count("--graphics") > 0) {
            if (graphics_text == "sixel") {
                options.graphics = TerminalGraphics::sixel;
            } else if (graphics_text == "kitty") {
                options.graphics = TerminalGraphics::kitty;
            } else if (graphics_text == "blocks") {
                options.graphics = TerminalGraphics::blocks;
            } else {
                refuse("--graphics",
                       "expected sixel, kitty or blocks, got '" + graphics_text + "'");
            }
        }
        options.fps_given = app.count("--fps") > 0;
        if (options.fps_given) options.fps = parse_fps(fps_text);
        // Past this point options.frames is set in every mode, and the check for a text-only
        // selection below relies on it.
        options.frames = app.count("--frames") == 0
                             ? demo.whole_run()
                             : parse_frames(frames_text, demo.boundary_count);
        options.aspect = !square;
        // Kept beside the scale itself, so that a size the user asked for can be told from the
        // default even when the numbers are equal.
        options.scale_given = app.count("--scale") > 0;
        if (options.scale_given)
            options.scale = parse_int_in("--scale", scale_text, 1, max_scale, "a whole number");
        if (app.count("--size") > 0) {
            const SizeChoice size = parse_size(size_text);
            options.size = size.frame;
            options.whole_pixels = size.whole_pixels;
        }
        options.hold_given = app.count("--hold") > 0;
        if (options.hold_given) options.hold_seconds = parse_hold(hold_text);
        if (app.count("--crf") > 0)
            options.crf = parse_int_in("--crf", crf_text, 0, max_crf, "a rate factor");
        // CLI11 has already stored the preset in the options, so it is only compared here. The
        // match is exact: "Medium" is refused.
        if (app.count("--preset") > 0 && std::find(x264_presets.begin(), x264_presets.end(),
                                                   options.preset) == x264_presets.end()) {
            refuse("--preset", "expected one of x264's presets, " + preset_names() + ", got '" +
                                   options.preset + "'");
        }
        // Reached by an empty argument, which CLI11 counts as a value.
        if (app.count("--export") > 0 && options.export_target.empty())
            throw CLI::ValidationError(
                "--export needs a target: a file, a folder or - for standard output");
        // Depends on the demo and not on the mode: the font only draws the text screen, so it is
        // refused wherever the program leaves a blank one.
        if (app.count("--font") > 0 && !demo.leaves_text_screen)
            throw CLI::ValidationError("--font has no effect: " + name +
                                       " leaves a blank text screen");
        if (app.count("--font") > 0 && options.font_path.empty())
            throw CLI::ValidationError("--font needs a font file");
        // These combinations are refused only when playing; --frames text on a demo without a text
        // screen is not checked here for an export.
        if (options.mode == Mode::play) {
            // A blank text screen shows nothing of the program: the end of such a run is its
            // last picture, in the viewers as in exports.
            if (options.frames.text_only() && !demo.leaves_text_screen)
                throw CLI::ValidationError(name + " leaves no text screen; --frames text selects "
                                                  "nothing");
            // A loop starts again at the end, so there is no end at which to exit.
            if (options.loop && options.exit_at_end)
                throw CLI::ValidationError("--loop and --exit-at-end exclude each other");
            if (options.loop && app.count("--screenshot") > 0)
                throw CLI::ValidationError(
                    "--loop has no effect with --screenshot, which ends at the last boundary");
            if (options.hold_given && !options.loop)
                throw CLI::ValidationError("--hold has no effect when playing without --loop: the "
                                           "end is held until a key");
        }
        if (app.count("--screenshot-dir") > 0 && options.screenshot_folder.empty())
            throw CLI::ValidationError("--screenshot-dir needs a folder");
        // Compared in lower case, so "shot.PNG" is accepted too.
        if (app.count("--screenshot") > 0 && !lower(options.screenshot_path).ends_with(".png"))
            throw CLI::ValidationError(
                "--screenshot writes a PNG file; give a name ending in .png");
        if (app.count("--format") > 0 && !export_format_named(options.format)) {
            refuse("--format", "expected " + export_format_names(", ", " or ") + ", got '" +
                                   options.format + "'");
        }
    } catch (const CLI::CallForHelp&) {
        // CLI11 throws this from parse, before any of the checks above, so --help is answered even
        // beside a bad value such as "--fps none". The blocks go from special to general: the
        // types caught first all derive from ParseError, which would take them if it came earlier.
        result.exit_status = print(name, help_text(app, demo, help_width()));
    } catch (const CLI::CallForVersion&) {
        result.exit_status = print(name, version_text(name));
    } catch (const CLI::ArgumentMismatch& error) {
        // CLI11 says "--fps: 1 required TEXT missing"; the option's name is what matters.
        const std::string what = error.what();
        // Keeps what stands before the first colon: "--fps: 1 required ..." is printed as "--fps
        // needs a value". Without a colon the whole message stays.
        std::cerr << name << ": " << what.substr(0, what.find(':'))
                  << " needs a value (try --help)\n";
        result.exit_status = usage_status;
    } catch (const CLI::ParseError& error) {
        // Takes the errors thrown by CLI11 itself as well as the ValidationErrors thrown above and
        // in the helpers.
        std::cerr << name << ": " << error.what() << " (try --help)\n";
        result.exit_status = usage_status;
    }
    // After an error the options may be only partly filled in, so a caller has to look at the exit
    // status first.
    return result;
}

} // namespace player
