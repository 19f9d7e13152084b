#include "player/app/command_line.h"

#include "player/os/exit_status.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <iostream>

namespace player {

constexpr const char* version = "1.0.0";
constexpr int max_fps = 1000;
constexpr int max_dimension = 16384;

namespace {

std::optional<int> parse_int(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

FrameSelection parse_frames(const std::string& text, int boundary_count) {
    if (text == "text") return {boundary_count + 1, boundary_count, true};
    const auto dash = text.find('-');
    const std::string first_text = text.substr(0, dash);
    const std::string last_text = dash == std::string::npos ? first_text : text.substr(dash + 1);
    const auto first = parse_int(first_text);
    const auto last = last_text.empty() ? std::optional(boundary_count) : parse_int(last_text);
    if (!first || !last)
        throw CLI::ValidationError("--frames", "expected A-B, N, A- or text, got '" + text + "'");
    if (*first < 1 || *last > boundary_count || *first > *last) {
        throw CLI::ValidationError("--frames", "'" + text + "' is not within 1-" +
                                                   std::to_string(boundary_count) +
                                                   " in increasing order");
    }
    return {*first, *last, *last == boundary_count};
}

std::optional<int> parse_fps(const std::string& text) {
    if (text == "max") return std::nullopt;
    const auto fps = parse_int(text);
    if (!fps || *fps < 1 || *fps > max_fps) {
        throw CLI::ValidationError("--fps", "expected 1 to 1000 or max, got '" + text + "'");
    }
    return *fps;
}

Size parse_size(const std::string& text) {
    const auto x = text.find('x');
    const auto width = x == std::string::npos ? std::nullopt : parse_int(text.substr(0, x));
    const auto height = x == std::string::npos ? std::nullopt : parse_int(text.substr(x + 1));
    if (!width || !height || *width < 1 || *height < 1 || *width > max_dimension ||
        *height > max_dimension) {
        throw CLI::ValidationError("--size",
                                   "expected WxH with each side 1 to 16384, got '" + text + "'");
    }
    return {*width, *height};
}

} // namespace

ParseResult parse_command_line(const Demo& demo, int argc, const char* const* argv) {
    const std::string name(demo.name);
    CLI::App app{name + ": the " + name +
                     " VGA demo, every frame computed as on a DOS PC, shown in a window, a "
                     "terminal or files.\n"
                     "With no option it plays in a window, or in the terminal where no display can "
                     "be opened.",
                 name};
    app.get_formatter()->column_width(28);
    ParseResult result;
    Options& options = result.options;
    std::string fps_text;
    std::string frames_text;
    std::string size_text;
    std::string graphics_text;
    bool window = false;
    bool terminal = false;
    int benchmark_runs = 10;

    app.add_flag("--framehash", options.framehash,
                 "Print one line per boundary (N PHASE INDEX_SHA256 RGB_SHA256), then the text "
                 "screen's hash");
    app.add_flag("--verify", options.verify,
                 "Compute the run with every available path and check each boundary against the "
                 "built-in golden "
                 "hashes");
    auto* benchmark =
        app.add_option("--benchmark", benchmark_runs,
                       "Compute the whole run RUNS times (default 10) and print how fast")
            ->expected(0, 1)
            ->default_str(std::to_string(benchmark_runs)) // what a bare --benchmark means
            ->check(CLI::Range(1, 100000))
            ->option_text("[RUNS]");
    app.add_flag("--plain", options.plain, "Use the plain effect loops instead of the fast paths");

    app.add_flag("--window", window, "Play in a window");
    app.add_flag("--terminal", terminal, "Play in this terminal with 24-bit colour half blocks");
    app.add_option("--graphics", graphics_text,
                   "How the terminal draws: sixel, kitty's protocol or half blocks (default: what "
                   "the terminal offers)")
        ->check(CLI::IsMember({"sixel", "kitty", "blocks"}))
        ->option_text("sixel|kitty|blocks");
    app.add_option("--fps", fps_text, "Boundaries shown per second, 1 to 1000, or max (default 70)")
        ->option_text("N|max");
    app.add_option("--frames", frames_text,
                   "Show or export only boundaries A to B (or N, A-, text)")
        ->option_text("A-B");
    app.add_flag("--stats", options.stats, "Print pacing statistics on exit");

    app.add_flag("!--no-aspect", options.aspect,
                 "Square pixels instead of the 4:3 shape of a VGA monitor");
    app.add_option("--scale", options.scale,
                   "Starting window size as a multiple of 320 (default 3)")
        ->check(CLI::Range(1, 16));
    app.add_flag("--fullscreen", options.fullscreen,
                 "Start full screen (Alt+Enter or F11 toggles)");
    app.add_option("--font", options.font_path,
                   "PSF console font for the text screen (PSF 1 or 2, may be gzipped)")
        ->option_text("FILE");
    app.add_flag("--exit-at-end", options.exit_at_end, "Close the window when the program ends");
    app.add_option(
           "--screenshot", options.screenshot_path,
           "Save the window's picture as PNG when the last selected boundary is shown, then exit")
        ->option_text("FILE.png");

    app.add_option("--export", options.export_target,
                   "Write the frames to TARGET: a folder or %04d.png pattern, .gif, .mp4, .webm, "
                   ".mkv, .mov, "
                   ".rgb or - (raw frames on standard output)")
        ->option_text("TARGET");
    app.add_option("--format", options.format, "Export format where TARGET's name says none")
        ->check(CLI::IsMember({"png", "gif", "mp4", "webm", "mkv", "mov", "rgb"}))
        ->option_text("png|gif|mp4|webm|mkv|mov|rgb");
    app.add_flag("--lossless", options.lossless,
                 "Video that keeps every pixel (FFV1 in .mkv, RGB H.264 in .mp4)");
    app.add_option("--size", size_text, "Exported picture size")->option_text("WxH");
    app.add_option("--hold", options.hold_seconds,
                   "Seconds the text screen ends a GIF or video (default 3)")
        ->check(CLI::Range(0.0, 3600.0))
        ->option_text("SECONDS");

    app.set_version_flag("--version", name + " " + version);
    try {
        app.parse(argc, argv);
        if (window && terminal)
            throw CLI::ValidationError("--window and --terminal exclude each other");
        options.viewer = window ? Viewer::window : terminal ? Viewer::terminal : Viewer::automatic;
        if (benchmark->count() > 0) options.benchmark_runs = benchmark_runs;
        options.fps_given = !fps_text.empty();
        if (options.fps_given) options.fps = parse_fps(fps_text);
        options.frames =
            frames_text.empty() ? demo.whole_run() : parse_frames(frames_text, demo.boundary_count);
        if (!size_text.empty()) options.size = parse_size(size_text);
        // CLI::Range lets NaN through, as every comparison with it is false.
        if (std::isnan(options.hold_seconds))
            throw CLI::ValidationError("--hold", "expected 0 to 3600 seconds, got nan");
        const bool exporting = !options.export_target.empty();
        if (exporting && (window || terminal)) {
            throw CLI::ValidationError(
                "--export writes files; it cannot be combined with --window or --terminal");
        }
        if (!options.screenshot_path.empty() && (terminal || exporting))
            throw CLI::ValidationError("--screenshot is taken of the window");
        if (!graphics_text.empty()) {
            const char* other = window                             ? "--window"
                                : exporting                        ? "--export"
                                : !options.screenshot_path.empty() ? "--screenshot"
                                : options.framehash                ? "--framehash"
                                : options.verify                   ? "--verify"
                                : options.benchmark_runs           ? "--benchmark"
                                                                   : nullptr;
            if (other != nullptr) {
                throw CLI::ValidationError("--graphics chooses how the terminal viewer draws; it "
                                           "has no effect with " +
                                           std::string(other));
            }
            options.graphics = graphics_text == "sixel"   ? TerminalGraphics::sixel
                               : graphics_text == "kitty" ? TerminalGraphics::kitty
                                                          : TerminalGraphics::blocks;
        }
        if (!options.format.empty() && !exporting)
            throw CLI::ValidationError("--format needs --export");
        const int modes = int(options.framehash) + int(options.verify) +
                          int(options.benchmark_runs.has_value()) + int(exporting);
        if (modes > 1) {
            throw CLI::ValidationError(
                "choose one of --framehash, --verify, --benchmark and --export");
        }
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        result.exit_status = 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << name << " " << version << "\n";
        result.exit_status = 0;
    } catch (const CLI::ParseError& error) {
        std::cerr << name << ": " << error.what() << " (try --help)\n";
        result.exit_status = usage_status;
    }
    return result;
}

} // namespace player
