#include "player/window/window.h"

#include "player/export/rgb_png.h"
#include "player/os/stop_signals.h"
#include "player/session/frame_pacer.h"
#include "player/session/picture.h"
#include "player/session/playback.h"
#include "player/session/scale.h"
#include "player/text/psf_font.h"
#include "player/text/text_output.h"
#include "player/text/text_picture.h"
#include "player/window/x11_errors.h"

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
// A blink phase of the cursor is looked for this many text-mode refreshes ahead.
constexpr int64_t blink_search_refreshes = 2 * vga_refresh_hz;
// The clock starts once the window is on screen, or after this long if no exposure is told.
constexpr auto longest_wait_for_window = std::chrono::seconds(1);

class SdlVideo {
  public:
    SdlVideo() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Before SDL's X11 driver starts, so that the handler it restores on quitting is ours.
        tolerate_wakeups_to_closed_windows();
        ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    ~SdlVideo() {
        if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

// Whether the renderer is an OpenGL that draws with the processor (Mesa's llvmpipe and the
// like, as under Xvfb or without a graphics driver); a renderer the user named is kept.
bool rasterizes_on_the_cpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr ||
        SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int gl_renderer = 0x1F01;
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = get_string != nullptr ? get_string(gl_renderer) : nullptr;
    if (name == nullptr) return false;
    const std::string text(reinterpret_cast<const char*>(name));
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (text.find(software) != std::string::npos) return true;
    return false;
}

// The strips of the output that `area` leaves uncovered, some of them empty.
std::array<SDL_Rect, 4> strips_around(Rect area, Size output) {
    const int right = area.x + area.width;
    const int bottom = area.y + area.height;
    return {{{0, 0, output.width, area.y},
             {0, bottom, output.width, output.height - bottom},
             {0, area.y, area.x, area.height},
             {right, area.y, output.width - right, area.height}}};
}

bool holds_xrgb(const SDL_Surface* surface) {
    return surface != nullptr && !SDL_MUSTLOCK(surface) &&
           (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
            surface->format->format == SDL_PIXELFORMAT_ARGB8888);
}

// The window and what puts the picture, at its size on screen, in it. With a graphics
// processor that is a renderer copying one texture one to one. Where the processor would
// draw anyway, the picture is scaled straight into the window's own framebuffer, which the
// display then reads from shared memory: no texture, no copy, no clearing.
class Screen {
  public:
    static std::unique_ptr<Screen> open(const std::string& title, Size size, bool fullscreen,
                                        std::string& error) {
        auto screen = std::unique_ptr<Screen>(new Screen);
        const Uint32 flags =
            SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        screen->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                           SDL_WINDOWPOS_CENTERED, size.width, size.height, flags);
        if (screen->window_ != nullptr) {
            screen->renderer_ = SDL_CreateRenderer(screen->window_, -1, SDL_RENDERER_PRESENTVSYNC);
            if (screen->renderer_ != nullptr && rasterizes_on_the_cpu(screen->renderer_)) {
                // Such an OpenGL costs far more processor time than drawing into the
                // window's framebuffer, which must then not be a texture of its own.
                SDL_DestroyRenderer(screen->renderer_);
                screen->renderer_ = nullptr;
                SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
                if (holds_xrgb(SDL_GetWindowSurface(screen->window_))) return screen;
                screen->renderer_ = SDL_CreateRenderer(screen->window_, -1, SDL_RENDERER_SOFTWARE);
            }
            if (screen->renderer_ == nullptr)
                screen->renderer_ = SDL_CreateRenderer(screen->window_, -1, 0);
        }
        if (screen->renderer_ == nullptr) {
            error = SDL_GetError();
            return nullptr;
        }
        return screen;
    }
    ~Screen() {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    Size output_size() const {
        Size size;
        if (renderer_ != nullptr)
            SDL_GetRendererOutputSize(renderer_, &size.width, &size.height);
        else
            SDL_GetWindowSizeInPixels(window_, &size.width, &size.height);
        return size;
    }

    void toggle_fullscreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    // Has `fill` scale the picture into the area, black around it, ready to present or read
    // back; false when SDL could not hold it.
    bool draw(const std::function<void(XrgbTarget)>& fill, Rect area) {
        return renderer_ != nullptr ? draw_with_renderer(fill, area) : draw_in_window(fill, area);
    }

    void present() {
        if (renderer_ != nullptr)
            SDL_RenderPresent(renderer_);
        else
            SDL_UpdateWindowSurface(window_);
    }

    // What draw() put in the window, as presented next.
    std::optional<RgbImage> read_back() {
        const Size size = output_size();
        RgbImage image{size.width, size.height,
                       std::vector<uint8_t>(3 * static_cast<std::size_t>(size.width) *
                                            static_cast<std::size_t>(size.height))};
        if (renderer_ != nullptr) {
            if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, image.pixels.data(),
                                     3 * size.width) != 0)
                return std::nullopt;
            return image;
        }
        const SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr || surface->w != size.width || surface->h != size.height ||
            SDL_ConvertPixels(size.width, size.height, surface->format->format, surface->pixels,
                              surface->pitch, SDL_PIXELFORMAT_RGB24, image.pixels.data(),
                              3 * size.width) != 0)
            return std::nullopt;
        return image;
    }

  private:
    Screen() = default;

    bool draw_with_renderer(const std::function<void(XrgbTarget)>& fill, Rect area) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        if (area.width <= 0 || area.height <= 0) return SDL_RenderClear(renderer_) == 0;
        if (texture_ == nullptr || texture_size_.width != area.width ||
            texture_size_.height != area.height) {
            if (texture_ != nullptr) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                         SDL_TEXTUREACCESS_STREAMING, area.width, area.height);
            if (texture_ == nullptr) return false;
            SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
            texture_size_ = {area.width, area.height};
        }
        void* pixels = nullptr;
        int pitch_bytes = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch_bytes) != 0) return false;
        fill({static_cast<uint8_t*>(pixels), pitch_bytes, area.width, area.height});
        SDL_UnlockTexture(texture_);
        // Only the strips the picture leaves are filled, so that no pixel is written twice.
        for (const SDL_Rect& strip : strips_around(area, output_size()))
            if (strip.w > 0 && strip.h > 0) SDL_RenderFillRect(renderer_, &strip);
        const SDL_Rect target{area.x, area.y, area.width, area.height};
        return SDL_RenderCopy(renderer_, texture_, nullptr, &target) == 0;
    }

    bool draw_in_window(const std::function<void(XrgbTarget)>& fill, Rect area) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!holds_xrgb(surface)) return false;
        const Size output{surface->w, surface->h};
        const Rect inside = fit_within(area, output);
        for (const SDL_Rect& strip : strips_around(inside, output))
            if (strip.w > 0 && strip.h > 0) SDL_FillRect(surface, &strip, 0);
        auto* origin = static_cast<uint8_t*>(surface->pixels) +
                       static_cast<std::ptrdiff_t>(inside.y) * surface->pitch + 4 * inside.x;
        fill({origin, surface->pitch, inside.width, inside.height});
        return true;
    }

    // The area, kept within a framebuffer that a resize may have made smaller than it.
    static Rect fit_within(Rect area, Size output) {
        if (area.x + area.width <= output.width && area.y + area.height <= output.height)
            return area;
        return {};
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr; // none: the window's framebuffer
    SDL_Texture* texture_ = nullptr;
    Size texture_size_;
};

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

// The first text-mode refresh after `refresh` at which the cursor changes.
int64_t next_blink(int64_t refresh) {
    const bool lit = cursor_lit(refresh);
    for (int64_t later = refresh + 1; later <= refresh + blink_search_refreshes; ++later)
        if (cursor_lit(later) != lit) return later;
    return refresh + blink_search_refreshes;
}

// What the texture holds, so that an unchanged picture is not scaled again.
struct Content {
    int64_t slot = -1;
    bool cursor_lit = false;
    Rect area;
    bool same_as(const Content& other) const {
        return slot == other.slot && cursor_lit == other.cursor_lit && area.x == other.area.x &&
               area.y == other.area.y && area.width == other.area.width &&
               area.height == other.area.height;
    }
};

// Without a display named, SDL falls back to drawing off screen or could take over a
// console's screen; neither is a window a person sees, so none is opened unasked.
bool display_named() {
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
           std::getenv("SDL_VIDEODRIVER") != nullptr;
}

} // namespace

bool display_available() {
    if (!display_named()) return false;
    const SdlVideo video;
    return video.ok();
}

int play_in_window(const Demo& demo, const Options& options) {
    const std::string name(demo.name);
    Font font;
    try {
        font = load_psf_font(options.font_path.empty() ? default_font_path() : options.font_path);
    } catch (const FontError& error) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
        return 1;
    }
    if (!display_named()) {
        std::fprintf(stderr, "%s: cannot open a window: no display (DISPLAY is not set)\n",
                     name.c_str());
        return 1;
    }
    // Watched from before the window opens, which can take a while, so that a signal sent
    // meanwhile still ends the viewer through its loop.
    const StopSignals signals;
    const SdlVideo video;
    std::string error;
    const Size start_size{vga::screen_width * options.scale,
                          (options.aspect ? 240 : vga::screen_height) * options.scale};
    std::unique_ptr<Screen> screen;
    if (video.ok()) screen = Screen::open(name, start_size, options.fullscreen, error);
    if (!screen) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", name.c_str(),
                     video.ok() ? error.c_str() : SDL_GetError());
        return 1;
    }
    // The picture's shape on screen; the text screen fills the same area, as on a monitor.
    const int shape_width = options.aspect ? 4 : vga::screen_width;
    const int shape_height = options.aspect ? 3 : vga::screen_height;
    const FrameSelection& selection = options.frames;
    const int64_t count = selection.text_only ? 0 : selection.last - selection.first + 1;
    const int64_t screenshot_slot = selection.text_only ? count : count - 1;
    const bool screenshot = !options.screenshot_path.empty();

    Playback playback(demo, chosen_code_path(options));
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
            status = 128 + StopSignals::received();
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
        wanted.area = fit_centred(shape_width, shape_height, output.width, output.height);

        if (repaint || !wanted.same_as(shown)) {
            const auto fill = [&](XrgbTarget target) {
                if (wanted.slot < count)
                    scale_graphics_into(playback.machine(), target);
                else
                    scale_rgb_into(text_picture(playback.machine(), font, wanted.cursor_lit),
                                   target);
            };
            if (!screen->draw(fill, wanted.area)) {
                std::fprintf(stderr, "%s: cannot draw in the window: %s\n", name.c_str(),
                             SDL_GetError());
                return 1;
            }
            if (screenshot && wanted.slot == screenshot_slot) {
                const auto image = screen->read_back();
                const std::string failure =
                    image ? write_rgb_png(options.screenshot_path, *image) : SDL_GetError();
                if (!failure.empty()) {
                    std::fprintf(stderr, "%s: cannot write '%s': %s\n", name.c_str(),
                                 options.screenshot_path.c_str(), failure.c_str());
                    return 1;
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
