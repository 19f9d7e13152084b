/*
 * Reads pixels back from an X server as 8-bit RGB. Both entry points open their own connection to
 * the display, pass it with a window to one shared routine, and close it when they return. A
 * display that cannot be opened, or a pixel layout other than the expected one, gives an empty
 * optional.
 */
#include "tests/support/x11_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <memory>

namespace test_support {

namespace {

std::optional<player::RgbImage> capture(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
    const auto destroy = [](XImage* image) { XDestroyImage(image); };
    // XGetImage allocates the image on the client side, so the pointer frees it on each return
    // below. unique_ptr does not call its deleter for null.
    const std::unique_ptr<XImage, decltype(destroy)> image(
        XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap),
        destroy);
    // run_with_xvfb.sh makes a 24-bit TrueColor screen: 0xRRGGBB in each pixel.
    if (!image || image->red_mask != 0xFF0000 || image->green_mask != 0xFF00 ||
        image->blue_mask != 0xFF)
        return std::nullopt;
    player::RgbImage screen = player::RgbImage::black({attributes.width, attributes.height});
    uint8_t* out = screen.pixels.data();
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            // The casts keep the low eight bits of each shift: 0xAA5500 becomes 170, 85, 0.
            const unsigned long pixel = XGetPixel(image.get(), x, y);
            *out++ = static_cast<uint8_t>(pixel >> 16);
            *out++ = static_cast<uint8_t>(pixel >> 8);
            *out++ = static_cast<uint8_t>(pixel);
        }
    }
    return screen;
}

} // namespace

std::optional<player::RgbImage> capture_screen() {
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr),
                                                                     XCloseDisplay);
    if (!display) return std::nullopt;
    return capture(display.get(), DefaultRootWindow(display.get()));
}

std::optional<player::RgbImage> capture_window(unsigned long window) {
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr),
                                                                     XCloseDisplay);
    if (!display) return std::nullopt;
    // A window that has gone is an error, which would otherwise end the test.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    auto image = capture(display.get(), window);
    // Waits until the server has handled all requests, so that a late error still meets the
    // ignoring handler and not the one put back next.
    XSync(display.get(), False);
    XSetErrorHandler(previous);
    return image;
}

} // namespace test_support
