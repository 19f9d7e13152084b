#include "player/terminal/terminal_viewer.h"

#include "player/os/exit_status.h"
#include "player/os/stop_signals.h"
#include "player/session/frame_pacer.h"
#include "player/session/playback.h"
#include "player/terminal/terminal_canvas.h"
#include "player/terminal/terminal_graphics.h"
#include "player/terminal/terminal_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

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

    // Reads what the terminal sent meanwhile; true when a late answer changed how to draw.
    bool take_late_answers() {
        const std::string input = session_->read_input();
        if (!waiting_) return false;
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

// Shows the selected boundaries at the chosen pace until the last one's time is over, a
// signal asks to stop or the terminal is gone. The picture is refitted when the terminal's
// size changes, and drawn anew when a late answer changes how.
void play_selection(TerminalSession& session, Playback& playback, const Options& options,
                    FramePacer& pacer, Drawing& drawing) {
    if (pacer.count() == 0) return;
    const int first = options.frames.first;
    playback.seek(first - 1);
    TerminalGeometry geometry = current_geometry(drawing.abilities());
    int64_t shown = -1; // slot of the boundary on screen
    while (session.stop_signal() == 0) {
        const bool resized = session.take_resize();
        const bool redraw = drawing.take_late_answers() || resized;
        if (redraw) {
            geometry = current_geometry(drawing.abilities());
            drawing.encoder().forget();
        }
        const int64_t slot = pacer.choose(Clock::now());
        if (slot >= pacer.count()) return;
        if (slot != shown || redraw) {
            playback.seek(first + static_cast<int>(slot));
            const IndexedPicture picture = graphics_picture(playback.machine());
            if (!session.write(drawing.encoder().encode(picture, geometry))) return;
            pacer.presented(slot, Clock::now());
            shown = slot;
        }
        if (options.viewer_rate()) session.wait_until(pacer.next_due());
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
    const TerminalSize size = terminal_size();
    const Rect area = terminal_picture_area(size.columns, size.rows, options.aspect);
    if (!options.frames.text_only() && (area.width <= 0 || area.height <= 0)) {
        report(demo, "the terminal (" + std::to_string(size.columns) + " x " +
                         std::to_string(size.rows) + " cells) is too small for the picture");
        return failure_status;
    }

    Playback playback(demo, options.code_path());
    const FrameSelection& selection = options.frames;
    FramePacer pacer(options.viewer_rate(), selection.count(), options.paused);
    int status = failure_status;
    bool write_failed = false;
    std::string refusal;
    {
        const StopSignals signals;
        TerminalSession session;
        Drawing drawing(options, session);
        if (session.stop_signal() == 0 && !selection.text_only()) refusal = drawing.refusal();
        if (refusal.empty()) play_selection(session, playback, options, pacer, drawing);
        if (refusal.empty() && session.stop_signal() == 0 && !session.write_failed()) {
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
    if (options.stats) {
        PlaybackStats stats = pacer.stats();
        stats.computed = playback.computed();
        report(demo, describe(stats));
    }
    return status;
}

} // namespace player
