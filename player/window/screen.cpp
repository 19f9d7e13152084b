#include "player/window/screen.h"

#include "player/window/x11_errors.h"
#include "player/window/x11_window_manager.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace player {

namespace {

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

// Whether a graphics processor can draw for us: a render node of the kernel's DRM we may open.
// Without one, an accelerated renderer is OpenGL drawing with the processor, whose driver costs
// tens of megabytes to load only to be slower than drawing into the window's own pixels.
bool has_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("renderD") && access(entry.path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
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
// The area, kept within a framebuffer that a resize may have made smaller than it.
Rect fit_within(Rect area, Size output) {
    if (area.x + area.width <= output.width && area.y + area.height <= output.height) return area;
    return {};
}

} // namespace

SdlVideo::SdlVideo() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Before SDL's X11 driver starts, so that the handler it restores on quitting is ours.
    tolerate_wakeups_to_closed_windows();
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
        std::string drivers;
        if (std::getenv("WAYLAND_DISPLAY") != nullptr) drivers = "wayland";
        if (std::getenv("DISPLAY") != nullptr) drivers += drivers.empty() ? "x11" : ",x11";
        if (drivers.empty()) {
            error_ = "no display (DISPLAY is not set)";
            return;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const char* display = std::getenv("DISPLAY");
        error_ = display != nullptr ? "the display '" + std::string(display) + "' does not answer"
                                    : std::string(SDL_GetError());
        return;
    }
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (driver == "offscreen" || driver == "dummy" || driver == "evdev") {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error_ = "SDL's " + driver + " video driver shows nothing on a screen";
        return;
    }
    ok_ = true;
}

SdlVideo::~SdlVideo() {
    if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

std::unique_ptr<Screen> Screen::open(const std::string& title, Size size, bool fullscreen,
                                     std::string& error) {
    auto screen = std::unique_ptr<Screen>(new Screen);
    // Shown once it has the size it starts with, full screen or not.
    screen->window_ =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                         size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (screen->window_ == nullptr) {
        error = SDL_GetError();
        return nullptr;
    }
    screen->full_screen_handled_ = full_screen_is_handled(screen->window_);
    if (fullscreen) screen->toggle_fullscreen();
    SDL_ShowWindow(screen->window_);
    const bool renderer_named = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (!renderer_named && !has_render_node()) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (holds_xrgb(SDL_GetWindowSurface(screen->window_))) return screen;
    }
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
    if (screen->renderer_ == nullptr) {
        error = SDL_GetError();
        return nullptr;
    }
    return screen;
}

Screen::~Screen() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

Size Screen::output_size() const {
    Size size;
    if (renderer_ != nullptr)
        SDL_GetRendererOutputSize(renderer_, &size.width, &size.height);
    else
        SDL_GetWindowSizeInPixels(window_, &size.width, &size.height);
    return size;
}

bool Screen::fullscreen() const {
    if (!full_screen_handled_) return covering_;
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Screen::toggle_fullscreen() {
    if (full_screen_handled_) {
        SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    // With nobody to ask, the window covers its display itself, and goes back to where it was.
    if (!covering_) {
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &display) != 0)
            return;
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_SetWindowPosition(window_, display.x, display.y);
        SDL_SetWindowSize(window_, display.w, display.h);
    } else {
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
    covering_ = !covering_;
}

bool Screen::draw(const Fill& fill, Rect area, bool whole) {
    return renderer_ != nullptr ? draw_with_renderer(fill, area, whole)
                                : draw_in_window(fill, area, whole);
}

void Screen::present() {
    if (renderer_ != nullptr) {
        SDL_RenderPresent(renderer_);
    } else if (!changed_) {
        SDL_UpdateWindowSurface(window_);
    } else if (changed_->w > 0 && changed_->h > 0) {
        SDL_UpdateWindowSurfaceRects(window_, &*changed_, 1);
    }
}

std::optional<RgbImage> Screen::read_back() {
    RgbImage image = RgbImage::black(output_size());
    if (renderer_ != nullptr) {
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, image.pixels.data(),
                                 3 * image.width) != 0)
            return std::nullopt;
        return image;
    }
    const SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->w != image.width || surface->h != image.height ||
        SDL_ConvertPixels(image.width, image.height, surface->format->format, surface->pixels,
                          surface->pitch, SDL_PIXELFORMAT_RGB24, image.pixels.data(),
                          3 * image.width) != 0)
        return std::nullopt;
    return image;
}

bool Screen::draw_with_renderer(const Fill& fill, Rect area, bool whole) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (area.width <= 0 || area.height <= 0) return SDL_RenderClear(renderer_) == 0;
    if (texture_ == nullptr || texture_size_ != Size{area.width, area.height}) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     area.width, area.height);
        if (texture_ == nullptr) return false;
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        texture_size_ = {area.width, area.height};
        canvas_.assign(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height),
                       0);
        canvas_held_ = false;
    }
    // The picture is drawn into a copy of the texture that keeps it, and only the part written
    // is sent: the monitor's picture changes little of the screen at a time.
    const std::ptrdiff_t pitch_bytes = 4 * static_cast<std::ptrdiff_t>(area.width);
    const Rect written =
        fill({reinterpret_cast<uint8_t*>(canvas_.data()), pitch_bytes, area.width, area.height},
             canvas_held_ && !whole);
    canvas_held_ = true;
    if (written.width > 0 && written.height > 0) {
        const SDL_Rect part{written.x, written.y, written.width, written.height};
        const uint32_t* from = canvas_.data() + static_cast<std::size_t>(written.y) * area.width +
                               static_cast<std::size_t>(written.x);
        if (SDL_UpdateTexture(texture_, &part, from, static_cast<int>(pitch_bytes)) != 0)
            return false;
    }
    // Only the strips the picture leaves are filled, so that no pixel is written twice.
    for (const SDL_Rect& strip : strips_around(area, output_size()))
        if (strip.w > 0 && strip.h > 0) SDL_RenderFillRect(renderer_, &strip);
    const SDL_Rect target{area.x, area.y, area.width, area.height};
    return SDL_RenderCopy(renderer_, texture_, nullptr, &target) == 0;
}

bool Screen::draw_in_window(const Fill& fill, Rect area, bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!holds_xrgb(surface)) return false;
    const Size output{surface->w, surface->h};
    const Rect inside = fit_within(area, output);
    // The framebuffer keeps its pixels until the window's size changes it for another.
    const bool kept = !whole && surface == drawn_surface_ && inside == drawn_area_;
    if (!kept) {
        for (const SDL_Rect& strip : strips_around(inside, output))
            if (strip.w > 0 && strip.h > 0) SDL_FillRect(surface, &strip, 0);
    }
    const Rect written = fill(PixelArea<uint32_t>{static_cast<uint8_t*>(surface->pixels),
                                                  surface->pitch, output.width, output.height}
                                  .part(inside),
                              kept);
    drawn_surface_ = surface;
    drawn_area_ = inside;
    changed_.reset();
    if (kept)
        changed_ =
            SDL_Rect{inside.x + written.x, inside.y + written.y, written.width, written.height};
    return true;
}

} // namespace player
