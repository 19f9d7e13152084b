/*
 * Runs the screensaver from command line to exit status. After the options, the font and the
 * window are ready, a single loop takes events, adds visible time to a clock of its own, asks the
 * sequence what is due at that time, draws it if it differs from what is shown, and sleeps until
 * the next change, an X event or a signal. The sequence's machine supplies the pixels, the
 * painters write them into the window's canvas, and show puts the changed part on screen.
 */
#include "screensaver/hack.h"

#include "player/os/exit_status.h"
#include "player/os/failure.h"
#include "player/os/stop_signals.h"
#include "player/picture/crt.h"
#include "player/picture/drawn_picture.h"
#include "player/picture/layout.h"
#include "player/picture/picture.h"
#include "player/text/font_file.h"
#include "player/text/text_picture.h"
#include "screensaver/hack_options.h"
#include "screensaver/sequence.h"
#include "screensaver/target_window.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace player {

namespace {

// The most that the screensaver's time moves on between two looks at the clock: after the
// process was stopped (XScreenSaver stops it while the monitor sleeps) it goes on where it was.
constexpr auto longest_step = std::chrono::milliseconds(100);

// What the window shows, so that an unchanged picture is not drawn again.
struct Content {
    // Holds the run number too, so the same slot of a program begun again counts as new content.
    Sequence::Due due;
    Rect area;
    friend bool operator==(const Content&, const Content&) = default;
};

void say(const std::string& message) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(hack_name.size()), hack_name.data(),
                 message.c_str());
}

} // namespace

int run_hack(std::span<const char* const> arguments) {
    const HackCommandLine parsed =
        parse_hack_command_line(arguments, std::getenv("XSCREENSAVER_WINDOW"));
    if (parsed.exit_status) return *parsed.exit_status;
    const HackOptions& options = parsed.options;
    const StopSignals signals;

    const std::vector<const Demo*> demos = options.demos();
    std::optional<TextPainter> text;
    // The font is loaded only if a chosen program leaves a text screen.
    if (std::any_of(demos.begin(), demos.end(),
                    [](const Demo* demo) { return demo->leaves_text_screen; })) {
        try {
            text.emplace(load_chosen_font(""));
        } catch (const FontError& error) {
            say(error.what());
            return failure_status;
        } catch (const Interrupted& interrupted) {
            // A signal during loading ends with the same status as one seen in the loop below.
            return interrupted.signal_number == SIGTERM ? 0
                                                        : signal_status(interrupted.signal_number);
        }
    }
    std::string error;
    const auto window = TargetWindow::open(options.display, options.window_id, error);
    if (!window) {
        say(error);
        return failure_status;
    }

    Sequence sequence(demos, options.rate());
    DrawnPicture drawn;
    CrtPainter crt_painter;
    std::optional<Content> shown;
    Clock::duration shown_time{};
    Clock::time_point looked = Clock::now();
    bool repaint = true;
    for (;;) {
        if (const int signal = StopSignals::received(); signal != 0)
            return signal == SIGTERM ? 0 : signal_status(signal);
        // take_events stands first because || would skip it while a repaint is still owed, and
        // then events would stay unread and the window's end unnoticed.
        repaint = window->take_events() || repaint;
        // Looked at before failure(), so the window's end gives 0 even if another error was noted
        // along with it.
        if (window->destroyed()) return 0;
        if (!window->failure().empty()) {
            say(window->failure());
            return failure_status;
        }
        const Clock::time_point now = Clock::now();
        const bool visible = window->visible();
        if (visible) shown_time += std::min<Clock::duration>(now - looked, longest_step);
        looked = now;
        if (!visible) {
            // Nothing is computed or drawn until it can be seen again.
            window->wait(std::nullopt, StopSignals::wake_fd());
            continue;
        }

        const Content wanted{
            sequence.due(shown_time),
            fit_whole_or_shape(shown_size(vga::screen_width, true), window->size())};
        // shown is empty on the first pass and so differs from any content.
        if (repaint || wanted != shown) {
            const Rect& area = wanted.area;
            if (area.width > 0 && area.height > 0) {
                bool kept = false;
                const PixelArea<uint32_t> canvas = window->canvas({area.width, area.height}, kept);
                // text holds a painter whenever due.text() is true: the sequence returns that slot
                // only for programs that leave a text screen, and those made the font load above.
                const IndexedImage text_screen =
                    wanted.due.text() ? text->paint(sequence.machine(), wanted.due.cursor_lit)
                                      : IndexedImage{};
                const IndexedPicture picture =
                    wanted.due.text() ? text_screen.view() : graphics_picture(sequence.machine());
                Rect written = options.crt ? crt_painter.draw_changes(picture, canvas, kept)
                                           : drawn.draw(picture, canvas, kept);
                // The painters report only what changed in the canvas, but after an exposure or a
                // resize the window itself may have lost the rest, so the whole picture is sent.
                if (repaint) written = {0, 0, area.width, area.height};
                window->show(written, area.x, area.y);
            }
            // The area is computed from the window's size, and a new size makes take_events ask
            // for a repaint, so the border needs no clearing at other times.
            if (repaint) window->clear_around(area);
            shown = wanted;
            repaint = false;
        }
        // Both are in the sequence's time: a change due at 1.50 s with 1.49 s shown waits 10 ms. A
        // change already past gives a negative value, which wait treats as zero.
        const Clock::duration until_change = sequence.next_change() - shown_time;
        window->wait(until_change, StopSignals::wake_fd());
    }
}

} // namespace player
