#include "player/window/window.h"

#include "player/export/png_file.h"
#include "player/os/exit_status.h"
#include "player/os/failure.h"
#include "player/os/output_file.h"
#include "player/os/stop_signals.h"
#include "player/session/frame_pacer.h"
#include "player/session/picture.h"
#include "player/session/playback.h"
#include "player/session/scale.h"
#include "player/text/font_file.h"
#include "player/text/text_output.h"
#include "player/text/text_picture.h"
#include "player/window/screen.h"

#include <SDL.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

bool is_fullscreen_key(const SDL_Keysym& key) {
    const bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
    return key.sym == SDLK_F11 || (enter && (key.mod & KMOD_ALT) != 0);
}

bool is_modifier(const SDL_Keysym& key) {
    return (key.scancode >= SDL_SCANCODE_LCTRL && key.scancode <= SDL_SCANCODE_RGUI) ||
           key.scancode == SDL_SCANCODE_CAPSLOCK || key.scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
           key.scancode == SDL_SCANCODE_SCROLLLOCK || key.scancode == SDL_SCANCODE_MODE;
}

struct EventsSeen {
    bool closed = false;
    bool key = false; // a key that is not one of the window's own
    bool repaint = false;
    bool exposed = false;
};

EventsSeen take_events(Screen& screen) {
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
            if (is_fullscreen_key(event.key.keysym)) {
                screen.toggle_fullscreen();
                seen.repaint = true;
            } else if (!is_modifier(event.key.keysym)) {
                seen.key = true;
            }
        }
    }
    return seen;
}

// Sleeps until `wake` or the next event, whichever comes first.
void wait_until(Clock::time_point wake) {
    const auto remaining = wake - Clock::now();
    if (remaining <= Clock::duration::zero()) return;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<int64_t>(ms, max_wait_ms)));
}

// What the texture holds, so that an unchanged picture is not scaled again.
struct Content {
    int64_t slot = -1;
    bool cursor_lit = false;
    Rect area;
    friend bool operator==(const Content&, const Content&) = default;
};

// The picture through its palette as 32-bit 0x00RRGGBB pixels.
void scale_xrgb(const IndexedPicture& picture, PixelArea<uint32_t> target) {
    std::array<uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb colour = to_rgb((*picture.palette)[i]);
        colours[i] = uint32_t{colour[0]} << 16 | uint32_t{colour[1]} << 8 | colour[2];
    }
    scale_nearest(picture, colours, target);
}

// The window's picture written to a file, through a temporary one renamed into place.
void save_screenshot(const std::string& path, const RgbImage& image) {
    OutputFile output(path);
    output.write(encode_png(image));
    output.commit();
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
    const SdlVideo video;
    std::string error = video.error();
    const Size start_size = shown_size(vga::screen_width * options.scale, options.aspect);
    std::unique_ptr<Screen> screen;
    if (video.ok()) screen = Screen::open(name, start_size, options.fullscreen, error);
    if (!screen) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", name.c_str(), error.c_str());
        return failure_status;
    }
    // The picture's shape on screen; the text screen fills the same area, as on a monitor.
    const Size shape = shown_shape({vga::screen_width, vga::screen_height}, options.aspect);
    const FrameSelection& selection = options.frames;
    const int64_t count = selection.count();
    const int64_t screenshot_slot = selection.text_only() ? count : count - 1;
    const bool screenshot = !options.screenshot_path.empty();

    Playback playback(demo, options.code_path());
    if (count > 0) playback.seek(selection.first);
    FramePacer pacer(PaceClock{options.fps}, count);
    const PaceClock text_clock{vga_refresh_hz};
    Clock::time_point text_since{};
    Content shown;
    bool repaint = true;
    bool on_screen = false;
    const Clock::time_point opened = Clock::now();
    int status = 0;

    for (;;) {
        const EventsSeen events = take_events(*screen);
        if (StopSignals::received() != 0) {
            status = signal_status(StopSignals::received());
            break;
        }
        if (events.closed || (events.key && shown.slot == count)) break;
        repaint = repaint || events.repaint;
        // The clock starts once the window can be seen, so that no boundary is spent before.
        on_screen = on_screen || events.exposed || Clock::now() > opened + longest_wait_for_window;
        if (!on_screen) {
            wait_until(opened + longest_wait_for_window);
            continue;
        }

        const Clock::time_point now = Clock::now();
        const bool was_at_end = pacer.at_end();
        Content wanted{pacer.choose(now), false, {}};
        Clock::time_point wake = pacer.next_due();
        if (wanted.slot < count) {
            playback.seek(selection.first + static_cast<int>(wanted.slot));
        } else {
            if (!was_at_end) {
                playback.run_to_end();
                text_since = now;
                if (options.exit_at_end && !screenshot) break;
            }
            const int64_t refresh = text_clock.due_index(now - text_since);
            wanted.cursor_lit = cursor_lit(refresh);
            wake = text_since + text_clock.time_of(next_blink(refresh));
        }
        const Size output = screen->output_size();
        wanted.area = fit_centred(shape, output);

        if (repaint || wanted != shown) {
            const auto fill = [&](PixelArea<uint32_t> target) {
                if (wanted.slot < count) {
                    scale_xrgb(graphics_picture(playback.machine()), target);
                } else {
                    scale_xrgb(text->paint(playback.machine(), wanted.cursor_lit).view(), target);
                }
            };
            if (!screen->draw(fill, wanted.area)) {
                std::fprintf(stderr, "%s: cannot draw in the window: %s\n", name.c_str(),
                             SDL_GetError());
                return failure_status;
            }
            if (screenshot && wanted.slot == screenshot_slot) {
                const auto image = screen->read_back();
                if (!image) {
                    std::fprintf(stderr, "%s: cannot read the window's picture: %s\n", name.c_str(),
                                 SDL_GetError());
                    return failure_status;
                }
                try {
                    save_screenshot(options.screenshot_path, *image);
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
        wait_until(wake);
    }

    if (options.stats) {
        PlaybackStats stats = pacer.stats();
        stats.computed = playback.computed();
        std::fprintf(stderr, "%s: %s\n", name.c_str(), describe(stats).c_str());
    }
    if (status != 0) return status;
    if (playback.ended() && !screenshot)
        std::fputs(text_rows_above_cursor(playback.machine()).c_str(), stdout);
    return playback.ended() ? playback.machine().exit_status.value_or(0) : 0;
}

} // namespace player
