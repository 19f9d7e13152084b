#pragma once

#include "player/picture/layout.h"
#include "player/picture/picture.h"
#include "player/picture/scale.h"

#include <SDL.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace player {

// SDL's video subsystem while one lives, on a driver that shows a window to a person: unless
// SDL_VIDEODRIVER chooses, only those of the displays the environment names (DISPLAY,
// WAYLAND_DISPLAY) are tried, and SDL's off-screen and dummy drivers never count. SDL installs
// no signal handlers of its own.
class SdlVideo {
  public:
    SdlVideo();
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    bool ok() const { return ok_; }
    // Why there is no display, when there is none.
    const std::string& error() const { return error_; }

  private:
    bool ok_ = false;
    std::string error_;
};

// The window and what puts the picture, at its size on screen, in it. With a graphics
// processor that is a renderer copying one texture one to one. Where the processor would
// draw anyway, the picture is scaled straight into the window's own framebuffer, which the
// display then reads from shared memory: no texture, no copy, no clearing.
class Screen {
  public:
    // Writes the picture into an area of 32-bit 0x00RRGGBB pixels, and returns the part of it
    // written. `kept` says that the area still holds what the last fill wrote, so that only what
    // changed since need be written.
    using Fill = std::function<Rect(PixelArea<uint32_t> area, bool kept)>;

    // A window of `size`, or none with the reason in `error`.
    static std::unique_ptr<Screen> open(const std::string& title, Size size, bool fullscreen,
                                        std::string& error);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The size in pixels of what the window shows.
    Size output_size() const;
    void toggle_fullscreen();
    bool fullscreen() const;

    // Has `fill` scale the picture into the area, black around it, ready to present or read
    // back; false when SDL could not hold it. `whole` asks for every pixel anew, as after the
    // window was covered or resized.
    bool draw(const Fill& fill, Rect area, bool whole);
    // Shows what draw() changed.
    void present();
    // What draw() put in the window, as presented next.
    std::optional<RgbImage> read_back();

  private:
    Screen() = default;
    bool draw_with_renderer(const Fill& fill, Rect area, bool whole);
    bool draw_in_window(const Fill& fill, Rect area, bool whole);

    SDL_Window* window_ = nullptr;
    // Whether a window manager or compositor makes the window full screen; without one it
    // covers the display by its own position and size, `covering_`, and keeps `windowed_`.
    bool full_screen_handled_ = true;
    bool covering_ = false;
    SDL_Rect windowed_{};
    SDL_Renderer* renderer_ = nullptr; // none: the window's framebuffer
    SDL_Texture* texture_ = nullptr;
    Size texture_size_;
    std::vector<uint32_t> canvas_; // what the texture holds
    bool canvas_held_ = false;     // whether the canvas holds the last fill
    // The window's framebuffer as last drawn into, and the part of it to show next.
    const SDL_Surface* drawn_surface_ = nullptr;
    Rect drawn_area_;
    std::optional<SDL_Rect> changed_; // none: all of it
};

} // namespace player
