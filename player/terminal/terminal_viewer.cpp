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
#include "player/terminal/terminal_graphics.h"
#include "player/terminal/terminal_keys.h"
#include "player/terminal/terminal_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace player {

namespace {

// How long a terminal may take to answer what it can do; one that never answers gets half
// blocks after this. Nearly every terminal answers within milliseconds, but one that has just
// opened its window on a busy machine can take a few hundred.
constexpr auto answer_patience = std::chrono::milliseconds(500);

void report(const Demo& demo, const std::string& message) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(demo.name.size()), demo.name.data(),
                 message.c_str());
}

ColourDepth announced_colour_depth() {
    const char* announced = std::getenv("COLORTERM");
    const std::string_view value = announced == nullptr ? "" : announced;
    return value == "truecolor" || value == "24bit" ? ColourDepth::true_colour
                                                    : ColourDepth::xterm_256;
}

// tmux and screen answer for themselves, not for the terminal they run in.
bool inside_multiplexer() {
    const char* term = std::getenv("TERM");
    const std::string_view name = term == nullptr ? "" : term;
    return std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr ||
           name.starts_with("screen") || name.starts_with("tmux");
}

TerminalGeometry current_geometry(const TerminalAbilities& abilities) {
    const TerminalSize size = terminal_size();
    return {size.columns, size.rows, cell_pixels(size.columns, size.rows, size.pixels, abilities)};
}

// How the viewer draws, chosen from what the terminal answered within the patience; where the
// choice is left to the terminal, answers that come later choose again, once.
class Drawing {
  public:
    Drawing(const Options& options, TerminalSession& session)
        : requested_(options.graphics), aspect_(options.aspect), session_(&session),
          waiting_(!options.frames.text_only() &&
                   asks_terminal(options.graphics, inside_multiplexer())) {
        if (waiting_ && session.write(ability_queries())) {
            const auto deadline = Clock::now() + answer_patience;
            while (session.stop_signal() == 0 && waiting_ && Clock::now() < deadline) {
                session.wait_until(deadline);
                session.take_resize(); // the size is read once the answers are in
                take(session.read_input());
            }
        }
        choose();
        // By name, the choice is made now; left to the terminal, a late answer may still come.
        waiting_ = waiting_ && requested_ == TerminalGraphics::automatic;
    }

    // Reads what the terminal sent meanwhile: answers while they are awaited, else keys, which
    // go to `keys`. True when a late answer changed how to draw.
    bool take_input(std::string& keys) {
        const std::string input = session_->read_input();
        if (!waiting_) {
            keys += input;
            return false;
        }
        take(input);
        if (waiting_) return false;
        choose();
        return true;
    }

    PictureEncoder& encoder() const { return *encoder_; }
    const TerminalAbilities& abilities() const { return abilities_; }
    const std::string& refusal() const { return refusal_; }

  private:
    // More than this without the device attributes is no terminal answering but keys typed.
    static constexpr std::size_t most_answers = 4096;

    void take(std::string_view input) {
        answers_ += input;
        waiting_ = !read_abilities(answers_).answered && answers_.size() < most_answers;
    }

    void choose() {
        abilities_ = read_abilities(answers_);
        const GraphicsChoice choice =
            choose_graphics(requested_, abilities_, current_geometry(abilities_).cell);
        refusal_ = choice.refusal;
        encoder_ =
            make_picture_encoder(choice.graphics, abilities_, aspect_, announced_colour_depth());
        session_->set_leaving(encoder_->leave());
    }

    TerminalGraphics requested_;
    bool aspect_;
    TerminalSession* session_;
    bool waiting_; // for the device attributes, which end the answers
    std::string answers_;
    TerminalAbilities abilities_;
    std::string refusal_;
    std::unique_ptr<PictureEncoder> encoder_;
};

// How long a lone escape byte waits for the rest of a sequence before it is the Escape key.
constexpr auto escape_wait = std::chrono::milliseconds(50);
constexpr auto message_time = std::chrono::milliseconds(message_ms);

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

// The picture on screen as an exact indexed PNG in this folder; what the status line says.
std::string save_picture(const Demo& demo, const Options& options, const Playback& playback,
                         int boundary) {
    try {
        return "saved " +
               save_new_file(screenshot_folder(options.screenshot_folder, options.from_desktop),
                             screenshot_stem(demo.name, boundary), "png",
                             encode_png(graphics_picture(playback.machine())));
    } catch (const Failure& failure) {
        return failure.what();
    }
}

// Shows the selected boundaries at the chosen pace; the keys move through them, pause, change
// the speed and save pictures. At the end of the selection the last picture stays until a key
// that is no control (or q, Escape) where the terminal's keys can be read; otherwise, and with
// --exit-at-end, the viewer goes on at once. It stops early when a signal asks, the terminal is
// gone or a key quits (`quit`). The picture is refitted when the terminal's size changes, and
// drawn anew when a late answer changes how.
void play_selection(TerminalSession& session, Playback& playback, const Options& options,
                    const Demo& demo, FramePacer& pacer, Drawing& drawing, bool& quit) {
    if (pacer.count() == 0) return;
    const FrameSelection& selection = options.frames;
    const bool hold_at_end = (session.reads_keys() && !options.exit_at_end) || options.loop;
    PlayerControls controls(demo, selection, pacer);
    TerminalKeys keys;
    std::string message;
    Clock::time_point message_until{};
    TerminalGeometry geometry;
    bool status_shown = false;
    bool help_shown = false;
    bool redraw = true;
    bool save_asked = false;
    int64_t shown = -1; // slot of the boundary on screen
    while (session.stop_signal() == 0) {
        std::string typed;
        const bool late_answer = drawing.take_input(typed);
        redraw = session.take_resize() || late_answer || redraw;
        std::vector<std::string> pressed = keys.feed(typed);
        if (typed.empty() && keys.pending()) {
            const std::vector<std::string> late = keys.idle();
            pressed.insert(pressed.end(), late.begin(), late.end());
        }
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
        if (quit || leave) return;

        const Clock::time_point now = Clock::now();
        const int64_t chosen = pacer.choose(now);
        if (chosen >= pacer.count() && !hold_at_end) return;
        // At the end the last boundary stays on screen.
        const int64_t slot = std::min(chosen, pacer.count() - 1);
        playback.seek(selection.first + static_cast<int>(slot));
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
        if (redraw) {
            geometry = current_geometry(drawing.abilities());
            if (status_shown) geometry.rows = std::max(1, geometry.rows - 1);
            drawing.encoder().forget();
        }
        if (help_shown) {
            if (redraw && !session.write(help_screen(demo))) return;
        } else if (slot != shown || redraw) {
            const IndexedPicture picture = graphics_picture(playback.machine());
            if (!session.write(drawing.encoder().encode(picture, geometry))) return;
            pacer.presented(slot, Clock::now());
            shown = slot;
        }
        if (save_asked && shown >= 0) {
            save_asked = false;
            message = save_picture(demo, options, playback, controls.boundary_of(shown));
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
        if (keys.pending()) wake = std::min(wake, now + escape_wait);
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

    Playback playback(demo, options.code_path());
    const FrameSelection& selection = options.frames;
    FramePacer pacer(options.viewer_rate(), selection.count(), options.paused, options.loop_hold());
    int status = failure_status;
    bool write_failed = false;
    std::string refusal;
    {
        const StopSignals signals;
        TerminalSession session;
        Drawing drawing(options, session);
        if (session.stop_signal() == 0 && !selection.text_only()) refusal = drawing.refusal();
        bool quit = false;
        if (refusal.empty()) play_selection(session, playback, options, demo, pacer, drawing, quit);
        if (quit) {
            // Quitting early leaves no text screen: the program had not ended.
            session.finish("");
            status = 0;
        } else if (refusal.empty() && session.stop_signal() == 0 && !session.write_failed()) {
            playback.run_to_end();
            const TerminalSize final_size = terminal_size();
            session.finish(
                text_screen_escapes(playback.machine(), final_size.columns, final_size.rows));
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
