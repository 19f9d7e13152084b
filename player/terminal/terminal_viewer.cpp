#include "player/terminal/terminal_viewer.h"

#include "player/os/exit_status.h"
#include "player/os/stop_signals.h"
#include "player/session/frame_pacer.h"
#include "player/session/playback.h"
#include "player/terminal/terminal_canvas.h"
#include "player/terminal/terminal_encoder.h"
#include "player/terminal/terminal_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace player {

namespace {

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

// Shows the selected boundaries at the chosen pace until the last one's time is over, a
// signal asks to stop or the terminal is gone. The picture is refitted when the terminal's
// size changes.
void play_selection(TerminalSession& session, Playback& playback, const Options& options,
                    FramePacer& pacer) {
    if (pacer.count() == 0) return;
    const int first = options.frames.first;
    playback.seek(first - 1);
    TerminalEncoder encoder(announced_colour_depth());
    TerminalSize size = terminal_size();
    int64_t shown = -1; // slot of the boundary on screen
    while (session.stop_signal() == 0) {
        const bool resized = session.take_resize();
        if (resized) {
            size = terminal_size();
            encoder.forget();
        }
        const int64_t slot = pacer.choose(Clock::now());
        if (slot >= pacer.count()) return;
        if (slot != shown || resized) {
            playback.seek(first + static_cast<int>(slot));
            const RgbImage canvas =
                terminal_canvas(playback.machine(), size.columns, size.rows, options.aspect);
            // The canvas covers the whole terminal, so a refit leaves nothing of the old size.
            if (!session.write(encoder.encode(canvas))) return;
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
    {
        const StopSignals signals;
        TerminalSession session;
        play_selection(session, playback, options, pacer);
        if (session.stop_signal() == 0 && !session.write_failed()) {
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
    if (write_failed) report(demo, "cannot write to the terminal; it was closed");
    if (options.stats) {
        PlaybackStats stats = pacer.stats();
        stats.computed = playback.computed();
        report(demo, describe(stats));
    }
    return status;
}

} // namespace player
