#pragma once

#include <SDL.h>

namespace player {

// Whether something takes the window's requests for full screen: a compositor (Wayland), or on
// X11 a window manager that says it does (_NET_WM_STATE_FULLSCREEN in _NET_SUPPORTED, from a
// check window that is still there). Without one such a request changes nothing on screen while
// SDL takes the window for the screen's size.
bool full_screen_is_handled(SDL_Window* window);

} // namespace player
