/*
 * Asks the X server whether a running window manager offers full screen, and answers true at once
 * where the window is not an X11 one. The answer rests on properties of the root window and of the
 * window manager's check window, read through one helper that returns an empty list for whatever
 * is absent or unreadable.
 */
#include "player/window/x11_window_manager.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <vector>

namespace player {

namespace {

int ignore_error(Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

// The values of a window's property of `type`, none where it has none or is gone.
std::vector<unsigned long> property(Display* display, Window window, const char* name, Atom type) {
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) return {};
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A check window left by a window manager that has gone is a BadWindow, not an exit.
    XSync(display, False);
    // The handler is swapped between two syncs, so errors of earlier requests still reach the
    // previous handler and only those of this read are ignored.
    const XErrorHandler previous = XSetErrorHandler(ignore_error);
    const int status = XGetWindowProperty(display, window, atom, 0, 1024, False, type, &actual_type,
                                          &format, &count, &after, &data);
    XSync(display, False);
    XSetErrorHandler(previous);
    std::vector<unsigned long> values;
    if (status == Success && data != nullptr && actual_type == type && format == 32) {
        // Xlib hands over format 32 data as an array of long, also where long has 64 bits, so
        // reading it as 32-bit values would go wrong.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

} // namespace

bool full_screen_is_handled(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return true;
    Display* display = info.info.x11.display;
    const Window root = DefaultRootWindow(display);
    const auto check = property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    // The check window must carry the same property naming itself: if the root names 0x400001,
    // window 0x400001 must also say 0x400001. A leftover value on the root fails this.
    if (check.empty() ||
        property(display, check.front(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != check)
        return false;
    const auto supported = property(display, root, "_NET_SUPPORTED", XA_ATOM);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    return fullscreen != None &&
           std::find(supported.begin(), supported.end(), fullscreen) != supported.end();
}

} // namespace player
