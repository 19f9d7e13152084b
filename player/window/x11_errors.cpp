/*
 * Installs a process-wide Xlib error handler that drops BadWindow answers to SendEvent and passes
 * other errors to the handler it replaced.
 */
#include "player/window/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace player {

namespace {

XErrorHandler default_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return default_handler != nullptr ? default_handler(display, error) : 0;
}

} // namespace

void tolerate_wakeups_to_closed_windows() {
    const XErrorHandler previous = XSetErrorHandler(on_x_error);
    // On a second call the previous handler is on_x_error itself; storing it would make it call
    // itself without end.
    if (previous != on_x_error) default_handler = previous;
}

} // namespace player
