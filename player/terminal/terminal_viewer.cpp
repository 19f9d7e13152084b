#include "player/terminal/terminal_viewer.h"

#include "player/os/exit_status.h"
#include "player/os/failure.h"
#include "player/os/output_file.h"
#include "player/os/pictures_folder.h"
#include "player/os/stop_signals.h"
#include "player/picture/png_file.h"
#include "player/session/controls.h"
#include "player/session/frame_pacer.h"
#include "player/session/playback.h"
#include "player/session/player_controls.h"
#include "player/terminal/terminal_canvas.h"
#include "player/terminal/terminal_drawing.h"
#include "player/terminal/terminal_escapes.h"
#include "player/terminal/terminal_keys.h"
#include "player/terminal/terminal_session.h"
#include "player/text/font_file.h"
#include "player/text/text_picture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace player {

namespace {

constexpr auto message_time = std::chrono::milliseconds(message_ms);

void report(const Demo& demo, const std::string& message) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(demo.name.size()), demo.name.data(),
                 message.c_str());
}

// The status line in the terminal's last row, in reverse video, cut or padded to its width;
// the cursor and colours are saved around it, so that the picture's escapes go on unaware.
std::string status_line(const std::string& text, int columns, int rows) {
    std::string line = text.substr(0, static_cast<std::size_t>(columns));
    line.resize(static_cast<std::size_t>(columns), ' ');
    return "\x1b"
           "7\x1b[" +
           std::to_string(rows) + ";1H\x1b[0;7m" + line +
           "\x1b"
           "8";
}

// The keys, over a cleared screen, one line a row from the top.
std::string help_screen(const Demo& demo) {
    std::string out = "\x1b[0m\x1b[H\x1b[2J\x1b[1HKeys (the programs themselves read none):";
    int row = 2;
    for (const std::string& line : controls_help_lines(in_the_terminal, demo))
        out += "\x1b[" + std::to_string(row++) + "H  " + line;
    return out;
}

// The text screen as a picture, for a screenshot of it: painted with the font read at start.
struct TextScreenPicture {
    std::optional<TextPainter> painter;
    std::string unavailable; // why there is none: the font could not be read
};

// What is on screen as an exact indexed PNG: the boundary's picture, or the text screen; what
// the status line says.
std::string save_shown(const Demo& demo, const Options& options, const Playback& playback,
                       const TextScreenPicture& text, int boundary) {
    try {
        const std::string folder =
            screenshot_folder(options.screenshot_folder, options.from_desktop);
        // Exact indices, with the shape the pixels have on screen.
        const auto png = [&options](const IndexedPicture& picture) {
            return encode_png(picture, PngEffort::smallest,
                              pixel_shape({picture.width, picture.height}, options.aspect));
        };
        if (boundary > 0) {
            return "saved " + save_new_file(folder, screenshot_stem(demo.name, boundary), "png",
                                            png(graphics_picture(playback.machine())));
        }
        if (!text.painter) return text.unavailable;
        const IndexedImage screen = text.painter->paint(playback.machine(), true);
        return "saved " + save_new_file(folder, screenshot_stem(demo.name, std::nullopt), "png",
                                        png(screen.view()));
    } catch (const Failure& failure) {
        return failure.what();
    }
}

// Shows the selected boundaries at the chosen pace, then the text screen (the slot after them);
// the keys move through them, pause, change the speed and save pictures. The text screen at the
// end stays until a key that is no control (or q, Escape) where the terminal's keys can be read;
// otherwise, and with --exit-at-end, the viewer goes on at once. It stops early when a signal
// asks, the terminal is gone or a key quits (`quit`). The picture is refitted when the
// terminal's size changes, and drawn anew when late answers change how.
void play_selection(TerminalSession& session, Playback& playback, const Options& options,
                    const Demo& demo, FramePacer& pacer, TerminalDrawing& drawing,
                    TerminalKeys& keys, const TextScreenPicture& text, bool& quit) {
    const FrameSelection& selection = options.frames;
    const int64_t count = pacer.count();
    const bool hold_at_end = (session.reads_keys() && !options.exit_at_end) || options.loop;
    PlayerControls controls(demo, selection, pacer);
    std::string message;
    Clock::time_point message_until{};
    TerminalGeometry geometry;
    bool status_shown = false;
    bool help_shown = false;
    bool cursor_shown = false;
    bool redraw = true;
    bool save_asked = false;
    int64_t shown = -1; // slot on screen: a boundary, or count for the text screen
    std::vector<std::string> pressed = drawing.typed();
    while (session.stop_signal() == 0) {
        const Clock::time_point read_at = Clock::now();
        const TerminalInput input = keys.feed(session.read_input(), read_at);
        const TerminalInput waited = keys.idle(read_at);
        pressed.insert(pressed.end(), input.keys.begin(), input.keys.end());
        pressed.insert(pressed.end(), waited.keys.begin(), waited.keys.end());
        const bool drawn_anew = drawing.take_answers(input.answers);
        redraw = session.take_resize() || drawn_anew || redraw;
        bool leave = false;
        for (const std::string& key : pressed) {
            const PlayerControls::Outcome outcome =
                controls.press(key, in_the_terminal, Clock::now());
            quit = quit || outcome.quit;
            leave = leave || outcome.ends_hold;
            if (!outcome.message.empty()) {
                message = outcome.message;
                message_until = Clock::now() + message_time;
            }
            // Saved once the picture the keys before it lead to is on screen.
            save_asked = save_asked || outcome.screenshot;
        }
        pressed.clear();
        if (quit || leave) return;

        const Clock::time_point now = Clock::now();
        const int64_t slot = pacer.choose(now);
        if (slot >= count && !hold_at_end) return;
        // Burn's end, a blank text screen, shows its last picture.
        const bool at_text = controls.shows_text_screen(slot);
        if (at_text)
            playback.run_to_end();
        else
            playback.seek(controls.boundary_of(slot));
        if (now >= message_until) message.clear();
        std::string status = controls.show_info() ? controls.info_line(playback) : std::string();
        if (!message.empty()) status += (status.empty() ? "" : "  ") + message;
        // The status line takes the last row from the picture, and gives it back; the keys
        // take the whole screen.
        if (!status.empty() != status_shown || controls.show_help() != help_shown) {
            status_shown = !status.empty();
            help_shown = controls.show_help();
            if (!session.write(drawing.encoder().leave() + "\x1b[0m\x1b[H\x1b[2J")) return;
            redraw = true;
        }
        // The cursor shows on the text screen, where DOS left it: hidden before anything else
        // is drawn, shown once the text is.
        const bool cursor_wanted = at_text && !help_shown;
        if (cursor_shown && !cursor_wanted) {
            if (!session.write(hide_cursor)) return;
            cursor_shown = false;
        }
        if (redraw) {
            geometry = current_geometry(drawing.abilities());
            if (status_shown) geometry.rows = std::max(1, geometry.rows - 1);
            drawing.encoder().forget();
        }
        if (help_shown) {
            if (redraw && !session.write(help_screen(demo))) return;
        } else if (slot != shown || redraw) {
            std::string out;
            if (at_text) {
                // Over whatever the picture left, a kitty image included; the picture that may
                // follow is drawn whole.
                out = drawing.encoder().leave();
                out += text_screen_escapes(playback.machine(), geometry.columns,
                                           terminal_size().rows, drawing.charset());
                drawing.encoder().forget();
            } else {
                out = drawing.encoder().encode(graphics_picture(playback.machine()), geometry);
            }
            if (!session.write(out)) return;
            pacer.presented(slot, Clock::now());
            shown = slot;
        }
        if (cursor_wanted && !cursor_shown) {
            if (!session.write(show_cursor)) return;
            cursor_shown = true;
        }
        if (save_asked && shown >= 0) {
            save_asked = false;
            message = save_shown(demo, options, playback, text, controls.boundary_of(shown));
            message_until = Clock::now() + message_time;
            redraw = true; // the message shows at once
            continue;
        }
        if (status_shown && !help_shown) {
            const TerminalSize size = terminal_size();
            if (!session.write(status_line(status, size.columns, size.rows))) return;
        }
        redraw = false;
        Clock::time_point wake =
            options.viewer_rate() || pacer.paused() || pacer.at_end() ? pacer.next_due() : now;
        if (!message.empty()) wake = std::min(wake, message_until);
        if (keys.pending()) wake = std::min(wake, keys.deadline());
        session.wait_until(wake);
    }
}

} // namespace

int play_in_terminal(const Demo& demo, const Options& options) {
    if (::isatty(STDOUT_FILENO) == 0) {
        report(demo, "standard output is not a terminal; use --framehash or --export to get the "
                     "frames");
        return usage_status;
    }
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::string_view(term) == "dumb") {
        report(demo, "this terminal (TERM=dumb) cannot show colours or move the cursor; play in a "
                     "window or use --export");
        return failure_status;
    }
    if (!options.screenshot_folder.empty()) {
        try {
            check_writable_folder(options.screenshot_folder);
        } catch (const Failure& failure) {
            report(demo, failure.what());
            return failure_status;
        }
    }
    const TerminalSize size = terminal_size();
    const Rect area = terminal_picture_area(size.columns, size.rows, options.aspect);
    if (!options.frames.text_only() && (area.width <= 0 || area.height <= 0)) {
        report(demo, "the terminal (" + std::to_string(size.columns) + " x " +
                         std::to_string(size.rows) + " cells) is too small for the picture");
        return failure_status;
    }
    const StopSignals signals;
    TextScreenPicture text;
    try {
        // A program that leaves a blank text screen needs no font to show it. A font asked for
        // by name must be there at start; the system's is looked for only when it is needed.
        text.painter.emplace(demo.leaves_text_screen ? load_chosen_font(options.font_path)
                                                     : Font{});
    } catch (const FontError& error) {
        if (!options.font_path.empty()) {
            report(demo, error.what());
            return failure_status;
        }
        text.unavailable = error.what();
    } catch (const Interrupted& interrupted) {
        return signal_status(interrupted.signal_number);
    }

    Playback playback(demo, options.code_path());
    const FrameSelection& selection = options.frames;
    FramePacer pacer(options.viewer_rate(), selection.count(), options.paused, options.loop_hold());
    int status = failure_status;
    bool write_failed = false;
    std::string refusal;
    {
        TerminalSession session;
        TerminalKeys keys;
        TerminalDrawing drawing(options, session, keys);
        if (session.stop_signal() == 0 && !selection.text_only()) refusal = drawing.refusal();
        bool quit = false;
        if (refusal.empty())
            play_selection(session, playback, options, demo, pacer, drawing, keys, text, quit);
        if (quit && !playback.ended()) {
            // Quitting before the end leaves no text screen: the program had not ended.
            session.finish("");
            status = 0;
        } else if (refusal.empty() && session.stop_signal() == 0 && !session.write_failed()) {
            playback.run_to_end();
            const TerminalSize final_size = terminal_size();
            session.finish(text_screen_escapes(playback.machine(), final_size.columns,
                                               final_size.rows, drawing.charset()));
            status = playback.machine().exit_status.value_or(0);
        }
        if (session.stop_signal() != 0) {
            status = signal_status(session.stop_signal());
        } else if (session.write_failed()) {
            write_failed = true;
        }
    }
    if (!refusal.empty()) {
        report(demo, refusal);
        return failure_status;
    }
    if (write_failed) report(demo, "cannot write to the terminal; it was closed");
    if (options.stats) report(demo, stats_report(pacer, playback));
    return status;
}

} // namespace player
