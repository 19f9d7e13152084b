// The XScreenSaver hack, run as XScreenSaver runs it, in windows of the test's own and in the
// root window of the display that run_with_xvfb.sh provides; then under XScreenSaver itself.
#include "player/picture/crt.h"
#include "player/picture/layout.h"
#include "player/picture/picture.h"
#include "player/picture/scale.h"
#include "player/session/playback.h"
#include "player/text/font_file.h"
#include "player/text/text_picture.h"
#include "screensaver/hack_options.h"
#include "tests/support/child_process.h"
#include "tests/support/decoders.h"
#include "tests/support/files.h"
#include "tests/support/golden.h"
#include "tests/support/pictures.h"
#include "tests/support/x11_capture.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
// After GoogleTest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace player {
namespace {

using test_support::Child;
using test_support::ChildOptions;
using test_support::ChildResult;
using namespace std::chrono_literals;

// Starts the hack as a child process in a window, captures what is shown and accepts it only when
// it equals, pixel for pixel, a picture computed here. Pictures turns a capture into a demo and a
// boundary, and watch repeats that until a wanted picture appears or time runs out. In between,
// the tests resize, hide or destroy the window, or signal the child. The last two tests let
// XScreenSaver's own programs start the hack instead. Pictures is one shared object, built at its
// first use, whose playbacks move as it is asked.
std::string hex_id(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// The hack with `arguments`, or (without `hack_first`) the command they are.
Child start_hack(const std::vector<std::string>& arguments, ChildOptions options = {},
                 bool hack_first = true) {
    std::vector<std::string> words;
    if (hack_first) words.emplace_back(HACK_PATH);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // A variable inherited from the test's own environment would name a window to the hack, so it
    // is taken away here; a test that sets it must start the child itself.
    options.unset_environment.emplace_back("XSCREENSAVER_WINDOW");
    return Child(words, options);
}

// Where the hack puts the picture in a window of `size`.
Rect picture_area(Size size) {
    // Both watch and the CRT test place the expected picture by this, so it must agree with the
    // hack's own fitting to the pixel.
    return fit_whole_or_shape(shown_size(vga::screen_width, true), size);
}

// What the hack may show: each boundary of both programs (found by the golden framehash's RGB
// digests) and the intro's text screen, each as it must look in a window, to the pixel.
class Pictures {
  public:
    struct Seen {
        const Demo* demo = nullptr;
        int boundary = 0; // 0: the text screen
    };

    // Reads the golden lines of both demos into a map from RGB digest to boundary, then runs the
    // intro to its end and paints its text screen for both values of lit.
    Pictures() : text_(load_psf_font(default_font_path())) {
        for (const Demo* demo : {&intro_demo, &burn_demo}) {
            for (const std::string& line : golden_lines(std::string(demo->name))) {
                std::istringstream words(line);
                int number = 0;
                std::string phase, indices, rgb;
                // A picture that occurs at several boundaries keeps the first one, so a reported
                // boundary may be earlier than the one on screen; a picture that both demos share
                // counts as the intro's.
                if (words >> number >> phase >> indices >> rgb)
                    digests_.try_emplace(rgb, Seen{demo, number});
            }
            playbacks_[demo] = std::make_unique<Playback>(*demo);
        }
        Playback end(intro_demo);
        end.run_to_end();
        for (const bool lit : {false, true})
            text_screens_.push_back(test_support::rgb_of(text_.paint(end.machine(), lit).view()));
    }

    // What `image` shows in `area`, when it is exactly one of the pictures (black around it).
    std::optional<Seen> seen(const RgbImage& image, Rect area) {
        // Text screens are compared outright, as there are two. Doing so for the graphics would
        // mean drawing each boundary: instead the capture is reduced to the picture's own size,
        // its digest names the one candidate, and that candidate is then drawn and compared in
        // full.
        const Size size{image.width, image.height};
        for (const RgbImage& text : text_screens_) {
            if (!test_support::first_difference(image, test_support::placed(text, area, size)))
                return Seen{&intro_demo, 0};
        }
        // The picture as the machine held it: the first screen pixel of each picture pixel, its
        // 8-bit colour back to 6 bits.
        std::string triples;
        for (int y = 0; y < vga::screen_height; ++y) {
            // Rounds up, the inverse of the scaler's rounding down. If 200 picture rows fill an
            // area 480 high, row 3 starts at (1440 + 199) / 200 = 8: screen row 8 shows 8 x 200 /
            // 480 = 3, while row 7 still shows 2.
            const int row =
                area.y + (y * area.height + vga::screen_height - 1) / vga::screen_height;
            for (int x = 0; x < vga::screen_width; ++x) {
                const int column =
                    area.x + (x * area.width + vga::screen_width - 1) / vga::screen_width;
                const std::size_t at = 3 * (static_cast<std::size_t>(row) * image.width + column);
                for (int channel = 0; channel < 3; ++channel)
                    triples.push_back(static_cast<char>(image.pixels[at + channel] >> 2));
            }
        }
        const auto found = digests_.find(test_support::sha256_hex(triples));
        if (found == digests_.end()) return std::nullopt;
        Playback& playback = *playbacks_[found->second.demo];
        playback.seek(found->second.boundary);
        // The digest looked at one screen pixel for each picture pixel; this covers the others and
        // the black surround, so a half-drawn window does not pass.
        const RgbImage expected = test_support::placed(
            test_support::rgb_of(graphics_picture(playback.machine())), area, size);
        if (test_support::first_difference(image, expected)) return std::nullopt;
        return found->second;
    }

  private:
    TextPainter text_;
    std::map<std::string, Seen> digests_;
    std::map<const Demo*, std::unique_ptr<Playback>> playbacks_;
    std::vector<RgbImage> text_screens_;
};

// Built at the first call and shared by the tests in this process. It reads the console font, so
// that font must be installed even for a test in which the hack does without it.
Pictures& pictures() {
    static Pictures all;
    return all;
}

// Captures `what` until it shows a picture that `wanted` accepts, or `limit` passes.
std::optional<Pictures::Seen> watch(const std::function<std::optional<RgbImage>()>& what,
                                    const std::function<bool(const Pictures::Seen&)>& wanted,
                                    std::chrono::milliseconds limit,
                                    std::optional<RgbImage>* last = nullptr) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Captures at least once, however short the limit. A capture that fails is no error, only
    // tried again after the pause.
    do {
        auto image = what();
        if (image) {
            // The area follows from the size of the capture itself, so after a resize a picture
            // still laid out for the old size is not accepted.
            const auto seen = pictures().seen(*image, picture_area({image->width, image->height}));
            if (last != nullptr) *last = std::move(image);
            if (seen && wanted(*seen)) return seen;
        }
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

bool any(const Pictures::Seen& /*seen*/) {
    return true;
}

// Processor time a process has used, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The second field is the program's name in parentheses and may itself hold spaces or a
    // parenthesis, so counting starts after the last one: the word read first is field 3. Fields
    // 14 and 15 are the user and system time. The process must still exist, as an empty line makes
    // substr throw.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long user = 0;
    long system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    return user + system;
}

// What another client can see of a window: all that the hack must leave as it was.
struct WindowState {
    XWindowAttributes attributes{};
    std::vector<std::string> properties;
    Window focus = 0;

    // why is set to the first difference and left alone when there is none. Properties are
    // compared by name, as state() records no values.
    bool same(const WindowState& other, std::string& why) const {
        const XWindowAttributes& a = attributes;
        const XWindowAttributes& b = other.attributes;
        const std::pair<const char*, bool> checks[] = {
            {"geometry", a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height},
            {"border", a.border_width == b.border_width},
            {"map state", a.map_state == b.map_state},
            {"override redirect", a.override_redirect == b.override_redirect},
            {"event masks", a.all_event_masks == b.all_event_masks},
            {"do not propagate", a.do_not_propagate_mask == b.do_not_propagate_mask},
            {"backing store", a.backing_store == b.backing_store},
            {"colormap", a.colormap == b.colormap},
            {"properties", properties == other.properties},
            {"input focus", focus == other.focus},
        };
        for (const auto& [name, equal] : checks) {
            if (!equal) {
                why = name;
                return false;
            }
        }
        return true;
    }
};

// A window of the test's own, as XScreenSaver makes one for a hack: mapped, with a background
// that is not black, so that the black the hack puts around the picture shows.
class TestWindow {
  public:
    // Without a display window_ stays 0, which ok() reports; apart from the destructor, the
    // methods that talk to the server need both.
    explicit TestWindow(Size size) : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                                      static_cast<unsigned>(size.width),
                                      static_cast<unsigned>(size.height), 0, 0, 0x336699);
        XStoreName(display_, window_, "hack test");
        // Asked for before the window is mapped; otherwise MapNotify might never come and the loop
        // below would wait for ever.
        XSelectInput(display_, window_, StructureNotifyMask);
        XMapRaised(display_, window_);
        for (XEvent event{}; event.type != MapNotify;) XNextEvent(display_, &event);
        XSync(display_, False);
    }
    // After destroy() window_ is 0, so the window is not destroyed twice, which the X server would
    // answer with an error.
    ~TestWindow() {
        if (display_ == nullptr) return;
        if (window_ != 0) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool ok() const { return window_ != 0; }
    unsigned long id() const { return window_; }
    std::optional<RgbImage> capture() const { return test_support::capture_window(window_); }

    void resize(Size size) const {
        XResizeWindow(display_, window_, static_cast<unsigned>(size.width),
                      static_cast<unsigned>(size.height));
        // XSync returns when the server has carried out the request, so the caller's next capture
        // comes after it.
        XSync(display_, False);
    }
    void unmap() const {
        XUnmapWindow(display_, window_);
        XSync(display_, False);
    }
    void map() const {
        XMapRaised(display_, window_);
        XSync(display_, False);
    }
    void destroy() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
        window_ = 0;
    }
    // A window of its own over this one, hiding it whole, while it lives.
    std::function<void()> cover() const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window_, &attributes);
        XSetWindowAttributes settings{};
        // Keeps a window manager from moving or framing the cover, which must lie exactly over a
        // window at the root's top left corner.
        settings.override_redirect = True;
        settings.background_pixel = 0x884422;
        const Window over = XCreateWindow(
            display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(attributes.width),
            static_cast<unsigned>(attributes.height), 0, CopyFromParent, InputOutput,
            CopyFromParent, CWOverrideRedirect | CWBackPixel, &settings);
        XMapRaised(display_, over);
        XSync(display_, False);
        // The caller must run this once, and while this TestWindow lives, as it uses its display.
        return [this, over] {
            XDestroyWindow(display_, over);
            XSync(display_, False);
        };
    }

    WindowState state() const {
        WindowState state;
        XGetWindowAttributes(display_, window_, &state.attributes);
        int count = 0;
        // Null when the window has no properties; count is then 0, so the loop does nothing and
        // there is no list to free.
        Atom* atoms = XListProperties(display_, window_, &count);
        for (int i = 0; i < count; ++i) {
            char* name = XGetAtomName(display_, atoms[i]);
            state.properties.emplace_back(name);
            XFree(name);
        }
        if (atoms != nullptr) XFree(atoms);
        // The protocol promises no order, and same() compares the lists element by element.
        std::sort(state.properties.begin(), state.properties.end());
        int revert = 0;
        XGetInputFocus(display_, &state.focus, &revert);
        return state;
    }
    // Whether this client can grab the keyboard, as it cannot while another holds it.
    bool keyboard_free() const {
        // The grab is itself the question: it fails while another client holds the keyboard. It is
        // given back at once, so that the test does not keep the keyboard from others.
        const int grabbed =
            XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        XUngrabKeyboard(display_, CurrentTime);
        XSync(display_, False);
        return grabbed == GrabSuccess;
    }

  private:
    Display* display_;
    Window window_ = 0;
};

// For each way of naming a window, waits for an exact graphics picture of the expected demo, then
// asks for a quiet end: status 0 on SIGTERM and nothing on standard error.
TEST(Screensaver, DrawsEveryPictureExactlyInTheWindowItIsGiven) {
    // How the window is named: its id after the option, in the environment, or the root.
    enum class Named : uint8_t { decimal, hex, environment, root };
    struct Case {
        std::string label;
        Size window;
        Named named;
        std::vector<std::string> arguments;
        const Demo* demo;
    };
    // The test window sits at the top left of the root window, which is 1280 x 1024.
    const Case cases[] = {
        {"--window-id in decimal, 2 x 320 x 240",
         {700, 500},
         Named::decimal,
         {"--program", "burn"},
         &burn_demo},
        {"-window-id in hex, smaller than 320 x 240",
         {300, 200},
         Named::hex,
         {"--program", "intro"},
         &intro_demo},
        {"XSCREENSAVER_WINDOW with --root, 3 x 320 x 240",
         {1000, 760},
         Named::environment,
         {"--root"},
         &intro_demo},
        {"--root", {}, Named::root, {"--root", "--program", "burn"}, &burn_demo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const bool root = c.named == Named::root;
        std::optional<TestWindow> window;
        std::vector<std::string> arguments = c.arguments;
        ChildOptions options;
        if (!root) {
            window.emplace(c.window);
            ASSERT_TRUE(window->ok()) << "cannot make a window";
            if (c.named == Named::environment)
                options.with("XSCREENSAVER_WINDOW=" + hex_id(window->id()));
            if (c.named == Named::hex)
                arguments.insert(arguments.begin(), {"-window-id", hex_id(window->id())});
            if (c.named == Named::decimal)
                arguments.insert(arguments.begin(), {"--window-id", std::to_string(window->id())});
        }
        // Not start_hack, which removes XSCREENSAVER_WINDOW without exception; here one case sets
        // it.
        std::vector<std::string> words{HACK_PATH};
        words.insert(words.end(), arguments.begin(), arguments.end());
        if (c.named != Named::environment)
            options.unset_environment.emplace_back("XSCREENSAVER_WINDOW");
        Child hack(words, options);
        std::optional<RgbImage> last;
        const auto capture = [&] {
            return root ? test_support::capture_screen() : window->capture();
        };
        const auto seen = watch(
            capture, [&](const Pictures::Seen& s) { return s.demo == c.demo && s.boundary > 0; },
            10s, &last);
        EXPECT_TRUE(seen) << "no exact picture of " << c.demo->name << " within 10 s";
        if (!seen && last) {
            const std::string path = std::string(SCRATCH_DIR) + "/screensaver-actual.png";
            test_support::write_png_file(path, *last);
            ADD_FAILURE() << "what the window showed last is in " << path;
        }
        hack.signal(SIGTERM);
        const ChildResult exit = hack.wait(5000);
        EXPECT_EQ(exit.exit_status, 0) << exit.standard_error;
        EXPECT_EQ(exit.standard_error, "");
    }
}

TEST(Screensaver, FollowsTheWindowsSize) {
    TestWindow window({700, 500});
    ASSERT_TRUE(window.ok());
    Child hack = start_hack({"--window-id", hex_id(window.id()), "--program", "burn"});
    const auto capture = [&] { return window.capture(); };
    ASSERT_TRUE(watch(capture, any, 10s)) << "no exact picture at 700 x 500";
    for (const Size size : {Size{1000, 760}, Size{333, 251}, Size{640, 480}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        window.resize(size);
        EXPECT_TRUE(watch(capture, any, 10s)) << "no exact picture after the resize";
    }
    hack.signal(SIGTERM);
    EXPECT_EQ(hack.wait(5000).exit_status, 0);
}

TEST(Screensaver, LeavesTheWindowAsItWasAndReadsNoInput) {
    TestWindow window({640, 480});
    ASSERT_TRUE(window.ok());
    // Taken before the hack starts and compared again only after it has ended, when the X server
    // has dropped what that client had selected.
    const WindowState before = window.state();
    Child hack = start_hack({"--window-id", hex_id(window.id())});
    ASSERT_TRUE(watch([&] { return window.capture(); }, any, 10s));
    const WindowState during = window.state();
    // all_event_masks joins the selections of every client. This test's own is StructureNotifyMask
    // alone, so an input bit here comes from another client.
    EXPECT_EQ(during.attributes.all_event_masks &
                  (KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | FocusChangeMask),
              0)
        << "the hack asks for input";
    EXPECT_EQ(during.focus, before.focus);
    EXPECT_TRUE(window.keyboard_free()) << "the hack holds the keyboard";
    hack.signal(SIGTERM);
    const ChildResult exit = hack.wait(5000);
    EXPECT_EQ(exit.exit_status, 0) << exit.standard_error;
    std::string why;
    EXPECT_TRUE(window.state().same(before, why)) << "changed: " << why;
}

TEST(Screensaver, EndsWhenTheWindowEnds) {
    TestWindow window({640, 480});
    ASSERT_TRUE(window.ok());
    Child hack = start_hack({"--window-id", hex_id(window.id())});
    ASSERT_TRUE(watch([&] { return window.capture(); }, any, 10s));
    // No signal is sent: the loss of the window alone must end the hack, with status 0 and without
    // an X error on standard error.
    window.destroy();
    const ChildResult exit = hack.wait(5000);
    EXPECT_EQ(exit.exit_status, 0) << exit.standard_error;
    EXPECT_EQ(exit.standard_error, "");
}

TEST(Screensaver, UnseenItComputesNothingAndGoesOnWhereItWas) {
    struct Case {
        std::string label;
        // Hides the window or stops the hack; returns what undoes it.
        std::function<std::function<void()>(TestWindow&, pid_t)> hide;
    };
    const Case cases[] = {
        {"unmapped",
         [](TestWindow& window, pid_t) {
             window.unmap();
             return [&window] { window.map(); };
         }},
        {"covered by another window", [](TestWindow& window, pid_t) { return window.cover(); }},
        // As XScreenSaver stops its hack while the monitor sleeps.
        {"stopped",
         [](TestWindow&, pid_t hack) {
             ::kill(hack, SIGSTOP);
             return [hack] { ::kill(hack, SIGCONT); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestWindow window({640, 480});
        ASSERT_TRUE(window.ok());
        Child hack = start_hack({"--window-id", hex_id(window.id()), "--program", "burn"});
        const auto capture = [&] { return window.capture(); };
        const auto before = watch(capture, any, 10s);
        ASSERT_TRUE(before);
        const auto show = c.hide(window, hack.pid());
        std::this_thread::sleep_for(200ms); // for the hack to hear of it
        const long ticks = cpu_ticks(hack.pid());
        std::this_thread::sleep_for(1500ms);
        // One tick is allowed, for time that was used before the first reading but completes a
        // tick after it.
        EXPECT_LE(cpu_ticks(hack.pid()) - ticks, 1) << "processor time while it cannot be seen";
        show();
        const auto after = watch(capture, any, 10s);
        ASSERT_TRUE(after);
        // 1.7 s at 70 boundaries a second would be 119 boundaries on.
        EXPECT_LT(after->boundary - before->boundary, 90) << "the hidden time was played";
        hack.signal(SIGTERM);
        EXPECT_EQ(hack.wait(5000).exit_status, 0);
    }
}

TEST(Screensaver, HoldsTheIntrosTextScreenThenPlaysTheNextProgram) {
    struct Case {
        std::string programs;
        const Demo* next;
    };
    const Case cases[] = {{"both", &burn_demo}, {"intro", &intro_demo}};
    for (const Case& c : cases) {
        SCOPED_TRACE("--program " + c.programs);
        TestWindow window({640, 480});
        ASSERT_TRUE(window.ok());
        // The high speed brings the text screen, which follows the whole intro, within the time
        // limit.
        Child hack = start_hack(
            {"--window-id", hex_id(window.id()), "--program", c.programs, "--speed", "1000"});
        const auto capture = [&] { return window.capture(); };
        const auto text = watch(
            capture, [](const Pictures::Seen& s) { return s.boundary == 0; }, 15s);
        ASSERT_TRUE(text) << "no text screen";
        // Begins when the text is first captured, a little after it appeared, and stops when the
        // next picture is found, a little after it left. Two seconds leaves a margin below the
        // three.
        const auto held_from = std::chrono::steady_clock::now();
        // With intro alone the next program is the intro again, which a boundary above 0 tells
        // from the text screen still showing.
        const auto next = watch(
            capture, [&](const Pictures::Seen& s) { return s.demo == c.next && s.boundary > 0; },
            15s);
        ASSERT_TRUE(next) << "nothing after the text screen";
        // Held 3 seconds; the captures come late rather than early.
        EXPECT_GT(std::chrono::steady_clock::now() - held_from, 2s);
        hack.signal(SIGTERM);
        EXPECT_EQ(hack.wait(5000).exit_status, 0);
    }
}

TEST(Screensaver, WithCrtItShowsTheMonitorsPicture) {
    TestWindow window({700, 500});
    ASSERT_TRUE(window.ok());
    // Slow, so that the boundary shown is among the first few.
    Child hack = start_hack(
        {"--window-id", hex_id(window.id()), "--program", "burn", "--crt", "--speed", "10"});
    // watch cannot serve here: it knows pictures as scaled, not as CrtPainter draws them. So one
    // capture is taken after a second and compared with the boundaries in turn.
    std::this_thread::sleep_for(1s);
    const auto image = window.capture();
    ASSERT_TRUE(image);
    const Size size{image->width, image->height};
    const Rect area = picture_area(size);
    Playback playback(burn_demo);
    CrtPainter painter;
    bool found = false;
    for (int boundary = 1; boundary <= 200 && !found; ++boundary) {
        playback.seek(boundary);
        RgbImage expected = RgbImage::black(size);
        painter.draw(graphics_picture(playback.machine()), pixel_area(expected).part(area));
        found = !test_support::first_difference(*image, expected);
    }
    EXPECT_TRUE(found) << "the window shows none of the first 200 boundaries through the monitor";
    hack.signal(SIGTERM);
    EXPECT_EQ(hack.wait(5000).exit_status, 0);
}

TEST(Screensaver, OnlyTheIntrosTextScreenNeedsTheConsoleFont) {
    // Tries out the namespaces used below, as some machines forbid them to the user running the
    // tests.
    if (test_support::run_shell("unshare --mount --map-root-user true") != 0)
        GTEST_SKIP() << "no mount namespace here";
    TestWindow window({640, 480});
    ASSERT_TRUE(window.ok());
    // An empty tmpfs hides the font folder, and only in the child's own mount namespace: this
    // process still reads the font for its expected pictures. The shell gets HACK_PATH as $0 and
    // the rest as $@, and exec puts the hack in its place, so the signal below reaches the hack.
    const auto without_fonts = [&](const std::string& programs) {
        return start_hack({"unshare", "--mount", "--map-root-user", "sh", "-c",
                           "mount -t tmpfs none /usr/share/consolefonts && exec \"$0\" \"$@\"",
                           HACK_PATH, "--window-id", hex_id(window.id()), "--program", programs},
                          {}, false);
    };
    Child burn = without_fonts("burn");
    EXPECT_TRUE(watch([&] { return window.capture(); }, any, 10s)) << "burn draws without it";
    burn.signal(SIGTERM);
    EXPECT_EQ(burn.wait(5000).exit_status, 0);
    // Ends by itself, so no signal: with both programs the font is missed, and the message must
    // name the package that holds it.
    const ChildResult both = without_fonts("both").wait(5000);
    EXPECT_EQ(both.exit_status, 1);
    EXPECT_NE(both.standard_error.find("install the Debian package console-data"),
              std::string::npos)
        << both.standard_error;
}

TEST(Screensaver, RefusesAWindowThatIsNotThere) {
    const ChildResult exit = start_hack({"--window-id", "0x1fffff0"}).wait(5000);
    EXPECT_EQ(exit.exit_status, 1);
    EXPECT_EQ(exit.standard_error, "vga-demos: there is no window 0x1fffff0 on the X display\n");
}

// XScreenSaver as a person runs it: the daemon, xscreensaver-command and xscreensaver-settings
// as an unprivileged user (XScreenSaver runs no hack as root) with a HOME of its own whose
// .xscreensaver names the hack as the manual page says, the hack on PATH as in XScreenSaver's
// folder of hacks, and the configuration file where XScreenSaver reads it.
class XScreenSaverUser {
  public:
    XScreenSaverUser() {
        namespace fs = std::filesystem;
        for (const char* name : {"home", "hacks", "config"}) fs::create_directory(folder_ / name);
        // The user nobody must be able to enter the folder and read in it, though root made it.
        fs::permissions(folder_.path, fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
        // A copy of its own gives the hack the name that the programs entry uses, and a path by
        // which processes_of can tell it from other runs.
        fs::copy_file(HACK_PATH, folder_ / "hacks/vga-demos");
        fs::copy_file(HACK_CONFIGURATION, folder_ / "config/vga-demos.xml");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its owner changes. One program in the list and mode one leave the daemon a single
        // choice.
        std::ofstream(folder_ / "home/.xscreensaver")
            << "mode: one\n"
               "selected: 0\n"
               "lock: False\n"
               "splash: False\n"
               "fade: False\n"
               "unfade: False\n"
               "timeout: 0:30:00\n"
               "dpmsEnabled: False\n"
               "programs: \"VGA Demos\" vga-demos --root\n";
        // XScreenSaver's log is written in its home, so that folder alone becomes the user's; the
        // rest is merely made readable.
        test_support::run_shell("chown -R nobody " + test_support::quoted(folder_ / "home") +
                                " && chmod -R a+rX " + test_support::quoted(folder_.path.string()));
    }

    // `command` as that user, in a process of its own (exec'd, so that its id is the child's).
    std::vector<std::string> as_user(const std::vector<std::string>& command) const {
        // setpriv drops root and its groups, then env sets the variables; each runs the next in
        // its own place. The test's folder of hacks stands first on PATH, so vga-demos is found
        // there.
        std::vector<std::string> words{"setpriv",
                                       "--reuid=nobody",
                                       "--regid=nogroup",
                                       "--clear-groups",
                                       "env",
                                       "HOME=" + folder_ / "home",
                                       "PATH=" + folder_ / "hacks" + ":/usr/bin:/bin"};
        words.insert(words.end(), command.begin(), command.end());
        return words;
    }
    // Likewise, with the configuration file in XScreenSaver's folder of them, in a mount
    // namespace of its own.
    std::vector<std::string> as_user_installed(const std::vector<std::string>& command) const {
        // The mount needs root, so it comes before as_user's setpriv gives that up, and private
        // propagation keeps it from the rest of the machine. The shell takes the config folder as
        // $0 and the command as $@; 2>&1 adds its error output to the output that the test reads.
        std::vector<std::string> words{
            "unshare",
            "--mount",
            "--propagation",
            "private",
            "sh",
            "-c",
            "mount --bind \"$0\" /usr/share/xscreensaver/config && exec \"$@\" 2>&1",
            folder_ / "config"};
        const auto user = as_user(command);
        words.insert(words.end(), user.begin(), user.end());
        return words;
    }
    int command(const std::string& what) const {
        return test_support::run_child(as_user({"xscreensaver-command", what})).exit_status;
    }
    std::string hack_path() const { return folder_ / "hacks/vga-demos"; }
    std::string log_path() const { return folder_ / "home/log"; }

  private:
    test_support::TemporaryFolder folder_;
};

// Whether this machine can run XScreenSaver's test: its programs, and root to be another user.
std::optional<std::string> cannot_run_xscreensaver() {
    if (::geteuid() != 0) return "only root can run XScreenSaver as another user here";
    if (test_support::run_shell("command -v xscreensaver xscreensaver-command "
                                "xscreensaver-settings > /dev/null") != 0)
        return "XScreenSaver is not installed (tools/install-deps test installs it)";
    return std::nullopt;
}

// The processes running the program at `path`.
std::vector<pid_t> processes_of(const std::string& path) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may end while the list is read. The error then gives an empty path, which
        // matches nothing, instead of an exception. The kernel's link holds the resolved path, so
        // path must have no symbolic links in it.
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path() / "exe", error).string() == path)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// Asks before it looks at the clock, so a condition that already holds passes at once; the limit
// is overrun by about a pause and one call of done.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST(XScreenSaver, ActivateShowsTheDemosAndDeactivateEndsTheHack) {
    if (const auto why = cannot_run_xscreensaver()) {
        // Not being root is a reason to skip; root without XScreenSaver is a failure, so a missing
        // installation is noticed.
        if (::geteuid() != 0) GTEST_SKIP() << *why;
        FAIL() << *why;
    }
    const XScreenSaverUser user;
    Child daemon(user.as_user({"xscreensaver", "--no-splash", "--log", user.log_path()}));
    // The daemon takes a moment to listen; -time is a question that changes nothing and succeeds
    // once it does.
    ASSERT_TRUE(eventually([&] { return user.command("-time") == 0; }, 10s))
        << "the daemon does not answer";
    ASSERT_EQ(user.command("-activate"), 0);
    const auto seen = watch(test_support::capture_screen, any, 20s);
    EXPECT_TRUE(seen) << "the screen shows no exact picture of the demos; the daemon said:\n"
                      << test_support::read_file(user.log_path()).value_or("");
    // Looked up by path, for the daemon starts the hack and its process id is not known here.
    const std::vector<pid_t> hacks = processes_of(user.hack_path());
    EXPECT_EQ(hacks.size(), 1U) << "the hack is not running once";
    ASSERT_EQ(user.command("-deactivate"), 0);
    EXPECT_TRUE(eventually([&] { return processes_of(user.hack_path()).empty(); }, 10s))
        << "the hack still runs after -deactivate";
    user.command("-exit");
    EXPECT_EQ(daemon.wait(10000).exit_status, 0);
}

TEST(XScreenSaver, SettingsReadTheConfigurationAndPreviewTheHack) {
    if (const auto why = cannot_run_xscreensaver()) {
        if (::geteuid() != 0) GTEST_SKIP() << *why;
        FAIL() << *why;
    }
    const XScreenSaverUser user;
    Child settings(user.as_user_installed({"xscreensaver-settings", "--debug"}));
    const std::string marker = "XSCREENSAVER_WINDOW=";
    std::string said;
    // The id counts only once its line is complete: output may arrive cut in the middle of the
    // number. said keeps the latest output for the messages below.
    ASSERT_TRUE(eventually(
        [&] {
            said = settings.output_so_far();
            return said.find(marker) != std::string::npos &&
                   said.find('\n', said.find(marker)) != std::string::npos;
        },
        20s))
        << "no preview began:\n"
        << said;
    EXPECT_NE(said.find("reading /usr/share/xscreensaver/config/vga-demos.xml"), std::string::npos)
        << said;
    EXPECT_NE(said.find("scheduling preview \"vga-demos --root\""), std::string::npos) << said;
    EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
    EXPECT_EQ(said.find("error"), std::string::npos) << said;
    const auto at = said.find(marker) + marker.size();
    // From the marker's end up to the newline the text is the id, read by the parser that the
    // hack's options come with.
    const auto preview = parse_window_id(said.substr(at, said.find('\n', at) - at));
    ASSERT_TRUE(preview) << said;
    EXPECT_TRUE(watch([&] { return test_support::capture_window(*preview); }, any, 20s))
        << "the preview shows no exact picture";
    settings.signal(SIGTERM);
    settings.wait(10000);
    // The test did not start this hack itself, so it cannot wait for it and looks for its process
    // instead.
    EXPECT_TRUE(eventually([&] { return processes_of(user.hack_path()).empty(); }, 10s))
        << "the preview's hack still runs after its window went";
}

} // namespace
} // namespace player
