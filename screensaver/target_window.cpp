/*
 * Draws into a window that another program owns, over an X connection of its own. Opening checks
 * that the window's pixels have the one layout the painters write; after that the caller borrows a
 * canvas, fills it and shows parts of it, with shared memory where the server can read it and
 * ordinary requests otherwise. X errors arrive late and without a caller, so they collect in one
 * list, which is sorted into the window's end or a failure when events are taken. A shared canvas
 * is lent again only after the server has read it.
 */
#include "screensaver/target_window.h"

#include "player/os/exit_status.h"
#include "screensaver/hack_options.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>

namespace player {

namespace {

// These cover size, mapping, destruction, exposure and covering. X lets several clients select
// them on one window, so this works beside the window's owner.
constexpr long event_mask = StructureNotifyMask | ExposureMask | VisibilityChangeMask;
constexpr int native_byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

// Xlib hands every error of the process to one handler that knows no caller: the errors of the
// hack's one display wait here until it looks at them.
std::vector<XErrorEvent>& reported_errors() {
    static std::vector<XErrorEvent> errors;
    return errors;
}

int keep_error(Display* /*display*/, XErrorEvent* error) {
    reported_errors().push_back(*error);
    return 0;
}

// Xlib ends the process once this returns; it says why first.
int connection_lost(Display* /*display*/) {
    std::fprintf(stderr, "%.*s: lost the connection to the X display\n",
                 static_cast<int>(hack_name.size()), hack_name.data());
    // Leaves at once with the hack's own status; exit handlers, which might use the dead
    // connection, do not run.
    std::_Exit(failure_status);
}

std::string window_name(std::optional<unsigned long> id) {
    if (!id) return "the root window";
    // The longest text is 9 characters, 16 hex digits and the null, 26 in all.
    char text[32];
    std::snprintf(text, sizeof text, "window 0x%lx", *id);
    return text;
}

} // namespace

struct TargetWindow::Handles {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    GC gc = nullptr;
    bool shared_memory = false; // the server reads images from shared memory
    XImage* image = nullptr;
    // A non-null shmaddr marks the current image as shared; show and release_canvas go by it.
    XShmSegmentInfo segment{};
    std::vector<uint32_t> pixels; // the image's, where it is not shared
    Size image_size;
};

TargetWindow::TargetWindow(std::unique_ptr<Handles> handles) : x_(std::move(handles)) {}

std::unique_ptr<TargetWindow> TargetWindow::open(const std::string& display_name,
                                                 std::optional<unsigned long> window_id,
                                                 std::string& error) {
    auto x = std::make_unique<Handles>();
    x->display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (x->display == nullptr) {
        const char* named = display_name.empty() ? std::getenv("DISPLAY") : display_name.c_str();
        error = named == nullptr || *named == '\0'
                    ? "cannot open an X display: DISPLAY is not set"
                    : "the X display '" + std::string(named) + "' does not answer";
        return nullptr;
    }
    // Set before the first request that names the window, since Xlib's default handler would end
    // the process on a bad id.
    XSetErrorHandler(keep_error);
    XSetIOErrorHandler(connection_lost);
    reported_errors().clear();
    // From here the target owns the connection, so each early return below closes it through the
    // destructor.
    std::unique_ptr<TargetWindow> target(new TargetWindow(std::move(x)));
    Handles& h = *target->x_;
    h.window = window_id ? *window_id : DefaultRootWindow(h.display);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(h.display, h.window, &attributes) == 0) {
        error = "there is no " + window_name(window_id) + " on the X display";
        return nullptr;
    }
    const Visual* visual = attributes.visual;
    // With these masks a pixel is 0xRRGGBB, red in the high byte of the three.
    if (attributes.depth != 24 || visual->c_class != TrueColor || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
        error = window_name(window_id) + " is not of 24-bit TrueColor, which the hack draws in";
        return nullptr;
    }
    // The picture is written as 32-bit pixels, as servers hold 24-bit ones today.
    int formats = 0;
    XPixmapFormatValues* format = XListPixmapFormats(h.display, &formats);
    bool four_bytes = false;
    for (int i = 0; i < formats; ++i)
        four_bytes = four_bytes || (format[i].depth == 24 && format[i].bits_per_pixel == 32);
    if (format != nullptr) XFree(format);
    if (!four_bytes) {
        error = "the X display keeps 24-bit pixels in other than 32 bits, which the hack does not";
        return nullptr;
    }
    h.visual = attributes.visual;
    target->size_ = {attributes.width, attributes.height};
    target->mapped_ = attributes.map_state != IsUnmapped;
    XSelectInput(h.display, h.window, event_mask);
    XGCValues values{};
    values.foreground = 0; // black in this visual
    values.graphics_exposures = False;
    h.gc = XCreateGC(h.display, h.window, GCForeground | GCGraphicsExposures, &values);
    // The server reads shared pixels as they lie in memory, with no Xlib in between to swap bytes,
    // so both sides must have the same byte order.
    h.shared_memory =
        XShmQueryExtension(h.display) != False && ImageByteOrder(h.display) == native_byte_order;
    // Requests are only queued until now; the sync brings back their errors, so that a window lost
    // during the setup is reported here.
    XSync(h.display, False);
    target->note_errors();
    if (target->destroyed_ || !target->failure_.empty()) {
        error = target->destroyed_ ? window_name(window_id) + " ended as the hack began"
                                   : target->failure_;
        return nullptr;
    }
    return target;
}

TargetWindow::~TargetWindow() {
    if (!x_ || x_->display == nullptr) return;
    // The image and its segment are released through the display, so they go before it is closed.
    release_canvas();
    if (x_->gc != nullptr) XFreeGC(x_->display, x_->gc);
    XCloseDisplay(x_->display);
}

void TargetWindow::note_errors() {
    for (const XErrorEvent& error : reported_errors()) {
        // Drawing into a window that has just been destroyed comes back as one of these two codes
        // with its id. That is an ordinary end, not a failure.
        if (error.resourceid == x_->window &&
            (error.error_code == BadWindow || error.error_code == BadDrawable)) {
            destroyed_ = true;
            continue;
        }
        // The first failure is kept, as later ones may only follow from it.
        if (!failure_.empty()) continue;
        std::array<char, 256> text{};
        XGetErrorText(x_->display, error.error_code, text.data(), static_cast<int>(text.size()));
        failure_ = "the X server refused a request (" + std::string(text.data()) + ", request " +
                   std::to_string(error.request_code) + ")";
    }
    reported_errors().clear();
}

bool TargetWindow::take_events() {
    bool repaint = false;
    // XPending also flushes the output and reads what has arrived, so errors reach keep_error
    // during this loop and note_errors below can sort them.
    while (XPending(x_->display) > 0) {
        XEvent event{};
        XNextEvent(x_->display, &event);
        switch (event.type) {
        case ConfigureNotify:
            if (event.xconfigure.window == x_->window) {
                const Size size{event.xconfigure.width, event.xconfigure.height};
                // A mere move sends this event too, with the size unchanged, and asks for no
                // repaint.
                repaint = repaint || size != size_;
                size_ = size;
            }
            break;
        case Expose:
            repaint = true;
            break;
        case VisibilityNotify:
            covered_ = event.xvisibility.state == VisibilityFullyObscured;
            repaint = repaint || !covered_;
            break;
        case MapNotify:
            mapped_ = true;
            repaint = true;
            break;
        case UnmapNotify:
            mapped_ = false;
            break;
        case DestroyNotify:
            destroyed_ = destroyed_ || event.xdestroywindow.window == x_->window;
            break;
        default:
            break;
        }
    }
    note_errors();
    return repaint;
}

void TargetWindow::wait(std::optional<Clock::duration> timeout, int wake_fd) {
    // Events that Xlib has already read no longer make the socket readable, so poll would sleep
    // although they are waiting. The flush also sends requests still held back.
    if (XEventsQueued(x_->display, QueuedAfterFlush) > 0) return;
    std::array<pollfd, 2> watched{
        {{ConnectionNumber(x_->display), POLLIN, 0}, {wake_fd, POLLIN, 0}}};
    int timeout_ms = -1;
    if (timeout) {
        // Rounded up, so that 0.4 ms left sleeps 1 ms and not 0, which would spin until the change
        // is due. Negative times become 0, and no timeout at all stays -1, an endless wait.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*timeout).count();
        timeout_ms = static_cast<int>(std::clamp<int64_t>(ms, 0, INT_MAX));
    }
    // The result is not needed: the caller looks at signals, events and the clock again whatever
    // ended the wait.
    poll(watched.data(), wake_fd >= 0 ? 2 : 1, timeout_ms);
}

void TargetWindow::release_canvas() {
    // The server may still be reading the shared image, so that comes to an end before the memory
    // goes.
    await_shown();
    Handles& h = *x_;
    if (h.image == nullptr) return;
    if (h.segment.shmaddr != nullptr) {
        XShmDetach(h.display, &h.segment);
        // XShmDetach is only queued; after the sync the server has let go of the segment.
        XSync(h.display, False);
        shmdt(h.segment.shmaddr);
        h.segment = {};
    }
    h.image->data = nullptr; // the memory is not Xlib's to free
    XDestroyImage(h.image);
    h.image = nullptr;
    h.pixels.clear();
    h.pixels.shrink_to_fit();
    note_errors();
}

void TargetWindow::await_shown() {
    if (!shown_pending_) return;
    // Once the server has answered, it has read the shared image and it may be written again.
    XSync(x_->display, False);
    shown_pending_ = false;
}

void TargetWindow::make_shared_image(unsigned width, unsigned height) {
    Handles& h = *x_;
    h.image = XShmCreateImage(h.display, h.visual, 24, ZPixmap, nullptr, &h.segment, width, height);
    if (h.image == nullptr) return;
    // Sized by the image's own line length, which may include padding.
    const std::size_t bytes = static_cast<std::size_t>(h.image->bytes_per_line) * height;
    h.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* address = h.segment.shmid < 0 ? nullptr : shmat(h.segment.shmid, nullptr, 0);
    // shmat's failure is the address -1.
    bool attached = false;
    if (address != nullptr && reinterpret_cast<std::intptr_t>(address) != -1) {
        h.segment.shmaddr = static_cast<char*>(address);
        h.segment.readOnly = False;
        h.image->data = h.segment.shmaddr;
        // Earlier errors are sorted out first; otherwise they would look like a refusal of the
        // attach and then be lost in the clear below.
        note_errors();
        attached = XShmAttach(h.display, &h.segment) != False;
        XSync(h.display, False);
        // A server on another machine cannot see this memory, and says so.
        attached = attached && reported_errors().empty();
        reported_errors().clear();
    }
    // Removed now, the segment goes once both sides have let it go, however the hack ends.
    if (h.segment.shmid >= 0) shmctl(h.segment.shmid, IPC_RMID, nullptr);
    if (attached) return;
    if (h.segment.shmaddr != nullptr) shmdt(h.segment.shmaddr);
    h.segment = {};
    h.image->data = nullptr;
    XDestroyImage(h.image);
    h.image = nullptr;
}

PixelArea<uint32_t> TargetWindow::canvas(Size size, bool& kept) {
    // Needed even when the image is kept, because the caller is about to write over it.
    await_shown();
    Handles& h = *x_;
    // A kept canvas still holds the pixels last written, so the painters can draw just the
    // changes.
    kept = h.image != nullptr && h.image_size == size;
    if (!kept) {
        release_canvas();
        const auto width = static_cast<unsigned>(size.width);
        const auto height = static_cast<unsigned>(size.height);
        if (h.shared_memory) make_shared_image(width, height);
        // Where it could not be shared once, it never will be.
        h.shared_memory = h.image != nullptr;
        if (h.image == nullptr) {
            h.image =
                XCreateImage(h.display, h.visual, 24, ZPixmap, 0, nullptr, width, height, 32, 0);
            h.image->byte_order = native_byte_order; // Xlib turns it to the server's
            // One 32-bit value a pixel: a line of 640 pixels takes 2560 bytes, so 640 values. The
            // vector must not be resized while the image points into it.
            h.pixels.assign(static_cast<std::size_t>(h.image->bytes_per_line) / 4 * height, 0);
            h.image->data = reinterpret_cast<char*>(h.pixels.data());
        }
        h.image_size = size;
    }
    return {reinterpret_cast<uint8_t*>(h.image->data), h.image->bytes_per_line, size.width,
            size.height};
}

// part is in canvas coordinates and the origin is the canvas's place in the window: with an origin
// of 160, a part at x 8 lands at x 168.
void TargetWindow::show(Rect part, int origin_x, int origin_y) {
    if (part.width <= 0 || part.height <= 0) return;
    Handles& h = *x_;
    const auto width = static_cast<unsigned>(part.width);
    const auto height = static_cast<unsigned>(part.height);
    if (h.segment.shmaddr != nullptr) {
        // The last argument asks for no completion event; the pending flag makes the next canvas
        // or release sync instead.
        XShmPutImage(h.display, h.window, h.gc, h.image, part.x, part.y, origin_x + part.x,
                     origin_y + part.y, width, height, False);
        shown_pending_ = true;
    } else {
        // XPutImage has taken the pixels by the time it returns, so nothing is left pending.
        XPutImage(h.display, h.window, h.gc, h.image, part.x, part.y, origin_x + part.x,
                  origin_y + part.y, width, height);
    }
    XFlush(h.display);
}

// Fills up to four black bars that do not overlap: those above and below span the window, those
// beside it only the picture's height. A picture of 960 x 720 at (20, 40) in a window of 1000 x
// 800 leaves bars 40 high above and below and 20 wide on both sides.
void TargetWindow::clear_around(Rect area) {
    const std::array<Rect, 4> sides{{
        {0, 0, size_.width, area.y},
        {0, area.y + area.height, size_.width, size_.height - area.y - area.height},
        {0, area.y, area.x, area.height},
        {area.x + area.width, area.y, size_.width - area.x - area.width, area.height},
    }};
    std::array<XRectangle, 4> rectangles{};
    int count = 0;
    for (const Rect& side : sides) {
        // A side without extent is dropped; a negative one would turn into a huge unsigned size in
        // the casts below.
        if (side.width <= 0 || side.height <= 0) continue;
        rectangles[static_cast<std::size_t>(count++)] = {
            static_cast<short>(side.x), static_cast<short>(side.y),
            static_cast<unsigned short>(side.width), static_cast<unsigned short>(side.height)};
    }
    if (count > 0) XFillRectangles(x_->display, x_->window, x_->gc, rectangles.data(), count);
}

} // namespace player
