#include "player/window/window.h"

#include "player/os/exit_status.h"
#include "player/os/failure.h"
#include "player/os/output_file.h"
#include "player/os/pictures_folder.h"
#include "player/os/stop_signals.h"
#include "player/os/worker_pool.h"
#include "player/picture/crt.h"
#include "player/picture/drawn_picture.h"
#include "player/picture/picture.h"
#include "player/picture/png_file.h"
#include "player/picture/scale.h"
#include "player/session/controls.h"
#include "player/session/frame_pacer.h"
#include "player/session/playback.h"
#include "player/session/player_controls.h"
#include "player/text/font_file.h"
#include "player/text/text_output.h"
#include "player/text/text_picture.h"
#include "player/window/keys.h"
#include "player/window/overlay.h"
#include "player/window/screen.h"

#include <SDL.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace player {

namespace {

// The longest the loop sleeps at a time, so that a signal is acted on at once even when no
// window event wakes it.
constexpr int max_wait_ms = 50;
// The clock starts once the window is on screen, or after this long if no exposure is told.
constexpr auto longest_wait_for_window = std::chrono::seconds(1);
constexpr auto message_time = std::chrono::milliseconds(message_ms);
// The overlay's dots are this many screen pixels once the picture is at least this wide.
constexpr int overlay_zoom_from_width = 1280;
// The monitor's picture: the most cores a frame is drawn on at once, how long drawing one alone
// may take before the next frames are drawn side by side, and for how long.
constexpr int crt_cores = 4;
constexpr auto crt_alone_up_to = std::chrono::milliseconds(7);
constexpr auto crt_side_by_side_for = std::chrono::milliseconds(500);

struct EventsSeen {
    bool closed = false;
    bool repaint = false;
    bool exposed = false;
    std::vector<std::string> keys; // as the table of controls names them
};

EventsSeen take_events() {
    EventsSeen seen;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) {
            seen.closed = true;
        } else if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) seen.closed = true;
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED) seen.exposed = true;
            seen.repaint = true;
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            std::string name = named_key(event.key.keysym);
            if (!name.empty()) seen.keys.push_back(std::move(name));
        } else if (event.type == SDL_TEXTINPUT) {
            std::string name = typed_key(event.text.text);
            if (!name.empty()) seen.keys.push_back(std::move(name));
        } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
            seen.keys.emplace_back(event.button.clicks == 2 ? "DoubleClick" : "Click");
        } else if (event.type == SDL_MOUSEWHEEL && event.wheel.y != 0) {
            const bool up = (event.wheel.y > 0) == (event.wheel.direction == SDL_MOUSEWHEEL_NORMAL);
            seen.keys.emplace_back(up ? "WheelUp" : "WheelDown");
        }
    }
    return seen;
}

// Sleeps until `wake` or the next event, whichever comes first.
void wait_until(Clock::time_point wake) {
    const auto remaining = wake - Clock::now();
    if (remaining <= Clock::duration::zero()) return;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(
                        std::min<Clock::duration>(remaining, std::chrono::seconds(1)))
                        .count();
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<int64_t>(ms, max_wait_ms)));
}

// What the window shows, so that an unchanged picture is not drawn again.
struct Content {
    int64_t slot = -1;
    bool cursor_lit = false;
    bool crt = false;
    Rect area;
    std::vector<std::string> overlay;
    friend bool operator==(const Content&, const Content&) = default;
};

// The bands of the monitor's picture of a frame: drawn one after another on this thread, unless
// that took long lately; then side by side on other cores too for a while, so that a frame that
// still needs it is drawn within a refresh. Waking other cores for every frame costs more
// processor time than it saves where the machine is idle and they sleep deep.
class CrtBands {
  public:
    void run(int count, const std::function<void(int)>& draw_band) {
        const Clock::time_point start = Clock::now();
        if (start < side_by_side_until_) {
            if (!workers_) workers_.emplace(std::min(available_cores(), crt_cores) - 1);
            workers_->run(count, draw_band);
            return;
        }
        for (int band = 0; band < count; ++band) draw_band(band);
        const Clock::time_point end = Clock::now();
        if (end - start > crt_alone_up_to) side_by_side_until_ = end + crt_side_by_side_for;
    }

  private:
    std::optional<SharedWork> workers_;
    Clock::time_point side_by_side_until_{};
};

// Where the picture goes in the window: the monitor's shape as large as fits, or with
// --integer-scale the largest whole multiple of it (as large as fits where not even one does).
Rect picture_area(Size output, const Options& options) {
    if (options.integer_scale)
        return fit_whole_or_shape(shown_size(vga::screen_width, options.aspect), output);
    return fit_centred(shown_shape({vga::screen_width, vga::screen_height}, options.aspect),
                       output);
}

// The starting window: --scale times the picture, but no larger than the screen's usable area
// allows; a --scale asked for that does not fit is reduced, and said so.
Size starting_size(const std::string& name, const Options& options) {
    SDL_Rect usable{};
    int scale = options.scale;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const Size unit = shown_size(vga::screen_width, options.aspect);
        const int fits = std::max(1, std::min(usable.w / unit.width, usable.h / unit.height));
        if (scale > fits) {
            if (options.scale_given)
                std::fprintf(stderr, "%s: --scale %d is larger than the screen; using %d\n",
                             name.c_str(), scale, fits);
            scale = fits;
        }
    }
    return shown_size(vga::screen_width * scale, options.aspect);
}

} // namespace

bool display_available() {
    const SdlVideo video;
    return video.ok();
}

int play_in_window(const Demo& demo, const Options& options) {
    const std::string name(demo.name);
    // Watched from before the font is read and the window opens, which can take a while, so
    // that a signal sent meanwhile still ends the viewer through its loop.
    const StopSignals signals;
    // Where pictures go is checked before the first frame, as an export checks its target: the
    // --screenshot file is written through a temporary one renamed into place at the end.
    std::optional<OutputFile> screenshot_file;
    try {
        if (!options.screenshot_path.empty()) screenshot_file.emplace(options.screenshot_path);
        if (!options.screenshot_folder.empty()) check_writable_folder(options.screenshot_folder);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), failure.what());
        return failure_status;
    }
    std::optional<TextPainter> text;
    try {
        // A program that leaves a blank text screen needs no font to show it.
        text.emplace(demo.leaves_text_screen ? load_chosen_font(options.font_path) : Font{});
    } catch (const FontError& error) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
        return failure_status;
    } catch (const Interrupted& interrupted) {
        return signal_status(interrupted.signal_number);
    }
    // The overlay's letters: the text screen's font, or the system's where none was needed.
    std::optional<TextPainter> letters;
    if (demo.leaves_text_screen) {
        letters = text;
    } else {
        try {
            letters.emplace(load_chosen_font(""));
        } catch (const FontError&) {
        }
    }
    const SdlVideo video;
    std::string error = video.error();
    std::unique_ptr<Screen> screen;
    if (video.ok())
        screen = Screen::open(name, starting_size(name, options), options.fullscreen, error);
    if (!screen) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", name.c_str(), error.c_str());
        return failure_status;
    }
    const FrameSelection& selection = options.frames;
    const int64_t count = selection.count();
    const int64_t screenshot_slot = selection.text_only() ? count : count - 1;
    const bool screenshot = screenshot_file.has_value();

    Playback playback(demo, options.code_path());
    if (count > 0) playback.seek(selection.first);
    FramePacer pacer(options.viewer_rate(), count, options.paused, options.loop_hold());
    PlayerControls controls(demo, selection, pacer);
    Clock::time_point text_since{};
    bool end_reached = false;
    std::string message;
    Clock::time_point message_until{};
    Content shown;
    DrawnPicture drawn;
    bool crt = options.crt;
    CrtPainter crt_painter;
    // The monitor's tables of a size take longer than a refresh to make: those of the size the
    // window has once it is on screen are made before the clock starts.
    const auto make_crt_tables = [&] {
        const Rect area = picture_area(screen->output_size(), options);
        crt_painter.tables({area.width, area.height}, {vga::screen_width, vga::screen_height});
        if (demo.leaves_text_screen)
            crt_painter.tables({area.width, area.height},
                               {text_picture_width, text_picture_height});
    };
    CrtBands crt_bands;
    const CrtPainter::RunBands run_crt_bands =
        [&crt_bands](int count, const std::function<void(int)>& draw_band) {
            crt_bands.run(count, draw_band);
        };
    bool save_asked = false;
    // A line over the picture for a while.
    const auto show = [&](std::string text) {
        message = std::move(text);
        message_until = Clock::now() + message_time;
    };
    // The picture on screen as an exact indexed PNG with its pixels' shape, named after the
    // boundary.
    const auto save_shown = [&] {
        const bool at_text = controls.shows_text_screen(shown.slot);
        const IndexedImage picture =
            at_text ? text->paint(playback.machine(), shown.cursor_lit) : IndexedImage{};
        const IndexedPicture shot = at_text ? picture.view() : graphics_picture(playback.machine());
        try {
            const std::string saved = save_new_file(
                screenshot_folder(options.screenshot_folder, options.from_desktop),
                screenshot_stem(name, at_text ? std::nullopt
                                              : std::optional(controls.boundary_of(shown.slot))),
                "png",
                encode_png(shot, PngEffort::smallest,
                           pixel_shape({shot.width, shot.height}, options.aspect)));
            show("saved " + saved);
        } catch (const Failure& failure) {
            show(failure.what());
        }
        std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
    };
    bool repaint = true;
    bool on_screen = false;
    const Clock::time_point opened = Clock::now();
    int status = 0;

    for (;;) {
        EventsSeen events = take_events();
        if (StopSignals::received() != 0) {
            status = signal_status(StopSignals::received());
            break;
        }
        if (events.closed) break;
        repaint = repaint || events.repaint;
        // The clock starts once the window can be seen, so that no boundary is spent before.
        const bool was_on_screen = on_screen;
        on_screen = on_screen || events.exposed || Clock::now() > opened + longest_wait_for_window;
        if (!on_screen) {
            wait_until(opened + longest_wait_for_window);
            continue;
        }
        if (!was_on_screen && crt) make_crt_tables();

        bool quit = false;
        for (const std::string& key : events.keys) {
            PlayerControls::Outcome outcome = controls.press(key, in_the_window, Clock::now());
            quit = quit || outcome.quit || outcome.ends_hold ||
                   (outcome.leave && !screen->fullscreen());
            if (outcome.fullscreen || (outcome.leave && screen->fullscreen())) {
                screen->toggle_fullscreen();
                outcome.message =
                    screen->fullscreen() ? "full screen (Escape leaves it)" : "in a window";
            }
            if (outcome.crt) {
                crt = !crt;
                outcome.message = crt ? "as a VGA monitor showed it" : "exact pixels";
            }
            if (!outcome.message.empty()) show(outcome.message);
            // Saved once the picture the keys before it lead to is on screen.
            save_asked = save_asked || outcome.screenshot;
            repaint = true;
        }
        if (quit) break;

        const Clock::time_point now = Clock::now();
        Content wanted{pacer.choose(now), false, crt, {}, {}};
        // A frame late at the end can pass the last boundary by; the screenshot is of it.
        if (screenshot && shown.slot < screenshot_slot && wanted.slot > screenshot_slot)
            wanted.slot = screenshot_slot;
        Clock::time_point wake = pacer.next_due();
        if (wanted.slot < count) {
            end_reached = false;
        } else if (!end_reached) {
            text_since = now;
            end_reached = true;
            if (options.exit_at_end && !screenshot) break;
        }
        if (controls.shows_text_screen(wanted.slot)) {
            playback.run_to_end();
            const int64_t refresh = mode_03h_refresh.due_index(now - text_since);
            wanted.cursor_lit = cursor_lit(refresh);
            wake = std::min(wake, text_since + mode_03h_refresh.time_of(next_blink(refresh)));
        } else {
            playback.seek(controls.boundary_of(wanted.slot));
        }
        wanted.area = picture_area(screen->output_size(), options);
        if (letters) {
            if (controls.show_info()) wanted.overlay.push_back(controls.info_line(playback));
            if (controls.show_help()) {
                for (std::string& line : controls_help_lines(in_the_window, demo))
                    wanted.overlay.push_back(std::move(line));
            }
            if (now < message_until) {
                wanted.overlay.push_back(message);
                wake = std::min(wake, message_until);
            }
        }

        if (repaint || wanted != shown) {
            const bool take_screenshot = screenshot && wanted.slot == screenshot_slot;
            const int zoom = wanted.area.width >= overlay_zoom_from_width ? 2 : 1;
            // The screenshot is of the picture alone, never of what is drawn over it.
            const auto fill = [&](PixelArea<uint32_t> target, bool kept) {
                const bool at_text = controls.shows_text_screen(wanted.slot);
                const IndexedImage text_screen =
                    at_text ? text->paint(playback.machine(), wanted.cursor_lit) : IndexedImage{};
                const IndexedPicture picture =
                    at_text ? text_screen.view() : graphics_picture(playback.machine());
                Rect written{0, 0, target.width, target.height};
                if (wanted.crt) {
                    written = crt_painter.draw_changes(picture, target, kept, options.code_path(),
                                                       run_crt_bands);
                    drawn.forget();
                } else {
                    written = drawn.draw(picture, target, kept);
                    crt_painter.forget();
                }
                if (!wanted.overlay.empty() && !take_screenshot) {
                    draw_overlay(target, wanted.overlay, *letters, zoom);
                    drawn.forget();
                    crt_painter.forget();
                    written = {0, 0, target.width, target.height};
                }
                return written;
            };
            if (!screen->draw(fill, wanted.area, repaint)) {
                std::fprintf(stderr, "%s: cannot draw in the window: %s\n", name.c_str(),
                             SDL_GetError());
                return failure_status;
            }
            if (take_screenshot) {
                const auto image = screen->read_back();
                if (!image) {
                    std::fprintf(stderr, "%s: cannot read the window's picture: %s\n", name.c_str(),
                                 SDL_GetError());
                    return failure_status;
                }
                try {
                    screenshot_file->write(encode_png(*image));
                    screenshot_file->commit();
                } catch (const Failure& failure) {
                    std::fprintf(stderr, "%s: %s\n", name.c_str(), failure.what());
                    return failure_status;
                }
                break;
            }
            pacer.presented(wanted.slot, Clock::now());
            screen->present();
            shown = wanted;
            repaint = false;
        }
        if (save_asked) {
            save_asked = false;
            save_shown();
            continue; // the message goes over the picture at once
        }
        wait_until(wake);
    }

    if (options.stats)
        std::fprintf(stderr, "%s: %s\n", name.c_str(), stats_report(pacer, playback).c_str());
    if (status != 0) return status;
    // Left at the end, the program has ended, also where its end shows its last picture.
    if (pacer.at_end()) playback.run_to_end();
    if (playback.ended() && !screenshot)
        std::fputs(text_rows_above_cursor(playback.machine()).c_str(), stdout);
    return playback.ended() ? playback.machine().exit_status.value_or(0) : 0;
}

} // namespace player
