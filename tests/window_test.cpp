// The window viewer, run as a person runs it, on the display that run_with_xvfb.sh provides.
#include "player/picture/crt.h"
#include "player/picture/layout.h"
#include "player/picture/picture.h"
#include "player/session/playback.h"
#include "player/text/font_file.h"
#include "player/text/text_output.h"
#include "player/text/text_picture.h"
#include "tests/support/child_process.h"
#include "tests/support/decoders.h"
#include "tests/support/files.h"
#include "tests/support/golden.h"
#include "tests/support/pictures.h"
#include "tests/support/x11_capture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace player {
namespace {

using test_support::Child;
using test_support::ChildResult;

std::string program_path(const Demo& demo) {
    return std::string(PROGRAMS_DIR) + "/" + std::string(demo.name);
}

std::string scratch_path(const std::string& name) {
    return std::string(SCRATCH_DIR) + "/" + name;
}

// A running viewer; the environment is this process's, less the names in `unset`.
Child start(const Demo& demo, const std::vector<std::string>& arguments,
            const std::vector<std::string>& unset = {}) {
    std::vector<std::string> words{program_path(demo)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return Child(words, test_support::ChildOptions().without(unset));
}

ChildResult run(const Demo& demo, const std::vector<std::string>& arguments,
                const std::vector<std::string>& unset = {}) {
    return start(demo, arguments, unset).wait();
}

// The picture placed as the window places it: scaled into the centred area, black around it.
RgbImage as_shown(const RgbImage& picture, bool aspect, int width, int height) {
    const Rect area =
        fit_centred(shown_shape({vga::screen_width, vga::screen_height}, aspect), {width, height});
    return test_support::placed(picture, area, {width, height});
}

struct ScreenshotCase {
    const Demo* demo;
    std::string frames; // a boundary number, a range played up to its last, or "text"
    int scale;
    bool aspect;
};

std::string describe(const ScreenshotCase& c) {
    return std::string(c.demo->name) + " --frames " + c.frames + " --scale " +
           std::to_string(c.scale) + (c.aspect ? "" : " --no-aspect");
}

TEST(Window, ScreenshotIsTheBoundaryScaledAsShown) {
    // Black bars around the picture appear only in a window of another shape, which takes a
    // window manager to resize or make full screen; Xvfb alone has none.
    // In run order for each program, so that one playback of each serves every case.
    // Ranges are drawn boundary after boundary, each by what changed in the window.
    const ScreenshotCase cases[] = {
        {&intro_demo, "1", 1, true},       {&intro_demo, "340", 2, false},
        {&intro_demo, "372", 1, true},     {&intro_demo, "560-600", 2, true},
        {&intro_demo, "900", 1, false},    {&intro_demo, "text", 1, true},
        {&intro_demo, "text", 2, false},   {&burn_demo, "450", 1, true},
        {&burn_demo, "600-700", 3, false}, {&burn_demo, "1100", 1, true},
    };
    const TextPainter text(load_psf_font(default_font_path()));
    std::map<const Demo*, std::unique_ptr<Playback>> playbacks;
    for (const ScreenshotCase& c : cases) {
        SCOPED_TRACE(describe(c));
        const std::string path =
            scratch_path("window-" + std::string(c.demo->name) + "-" + c.frames + "-" +
                         std::to_string(c.scale) + (c.aspect ? "" : "-square") + ".png");
        std::vector<std::string> arguments{
            "--window",     "--frames", c.frames, "--scale", std::to_string(c.scale),
            "--screenshot", path};
        if (!c.aspect) arguments.emplace_back("--no-aspect");
        const ChildResult exit = run(*c.demo, arguments);
        ASSERT_EQ(exit.exit_status, 0) << exit.standard_error;
        EXPECT_EQ(exit.standard_output, "") << "a screenshot run prints nothing";
        const auto actual = test_support::read_png_rgb(path);
        ASSERT_TRUE(actual) << "no readable PNG at " << path;
        EXPECT_EQ(actual->width, vga::screen_width * c.scale);
        EXPECT_EQ(actual->height, (c.aspect ? 240 : vga::screen_height) * c.scale);

        auto& playback = playbacks[c.demo];
        if (!playback) playback = std::make_unique<Playback>(*c.demo);
        RgbImage picture;
        if (c.frames == "text") {
            playback->run_to_end();
            picture = test_support::rgb_of(text.paint(playback->machine(), cursor_lit(0)).view());
        } else {
            const int boundary = std::stoi(c.frames.substr(c.frames.find('-') + 1));
            ASSERT_EQ(playback->seek(boundary)->number, boundary) << "cases out of run order";
            picture = test_support::rgb_of(graphics_picture(playback->machine()));
        }
        const auto difference = test_support::first_difference(
            *actual, as_shown(picture, c.aspect, actual->width, actual->height));
        EXPECT_FALSE(difference) << *difference << " in " << path;
    }
}

// The picture through the monitor's model, placed as the window places it.
RgbImage as_shown_on_monitor(const IndexedPicture& picture, bool aspect, Size size) {
    const Rect area =
        fit_centred(shown_shape({vga::screen_width, vga::screen_height}, aspect), size);
    RgbImage image = RgbImage::black(size);
    CrtPainter painter;
    painter.draw(picture, pixel_area(image).part(area));
    return image;
}

TEST(Window, WithCrtTheScreenshotIsTheMonitorsPicture) {
    // The window's processor path, which is the reference itself: Xvfb has no graphics
    // processor. A range plays into the window first, each boundary drawn over the one before
    // it.
    const ScreenshotCase cases[] = {
        {&intro_demo, "560", 3, true},     {&intro_demo, "text", 3, true},
        {&burn_demo, "700", 4, false},     {&intro_demo, "330-345", 4, true},
        {&intro_demo, "640-660", 4, true}, {&burn_demo, "680-700", 4, true},
    };
    const TextPainter text(load_psf_font(default_font_path()));
    for (const ScreenshotCase& c : cases) {
        SCOPED_TRACE(describe(c) + " --crt");
        const std::string path =
            scratch_path("window-crt-" + std::string(c.demo->name) + "-" + c.frames + ".png");
        std::vector<std::string> arguments{
            "--crt",        "--frames", c.frames, "--scale", std::to_string(c.scale),
            "--screenshot", path};
        if (!c.aspect) arguments.emplace_back("--no-aspect");
        const ChildResult exit = run(*c.demo, arguments);
        ASSERT_EQ(exit.exit_status, 0) << exit.standard_error;
        const auto actual = test_support::read_png_rgb(path);
        ASSERT_TRUE(actual) << "no readable PNG at " << path;
        Playback playback(*c.demo);
        IndexedImage picture;
        if (c.frames == "text") {
            playback.run_to_end();
            picture = text.paint(playback.machine(), cursor_lit(0));
        } else {
            playback.seek(std::stoi(c.frames.substr(c.frames.find('-') + 1)));
            const IndexedPicture graphics = graphics_picture(playback.machine());
            picture = {graphics.width,
                       graphics.height,
                       {graphics.indices.begin(), graphics.indices.end()},
                       *graphics.palette};
        }
        const auto difference = test_support::first_difference(
            *actual,
            as_shown_on_monitor(picture.view(), c.aspect, {actual->width, actual->height}));
        EXPECT_FALSE(difference) << *difference << " in " << path;
    }
}

TEST(Window, RunEndsWithTheTextScreenOnStandardOutputAndStats) {
    constexpr int shown = 40;
    const Demo* programs[] = {&intro_demo, &burn_demo};
    for (const Demo* demo : programs) {
        SCOPED_TRACE(demo->name);
        const std::string last_ones = std::to_string(demo->boundary_count - shown + 1) + "-";
        const ChildResult exit = run(
            *demo, {"--window", "--frames", last_ones, "--fps", "max", "--exit-at-end", "--stats"});
        Playback playback(*demo);
        playback.run_to_end();
        EXPECT_EQ(exit.exit_status, playback.machine().exit_status.value_or(0))
            << exit.standard_error;
        EXPECT_EQ(exit.standard_output, text_rows_above_cursor(playback.machine()));
        const std::string counts = std::to_string(demo->boundary_count) + " boundaries computed, " +
                                   std::to_string(shown) + " shown";
        EXPECT_NE(exit.standard_error.find(counts), std::string::npos) << exit.standard_error;
    }
}

// Runs xdotool with `arguments`, its standard output discarded; true when it succeeds within
// `limit`. False without xdotool.
bool xdotool(std::vector<std::string> arguments, std::chrono::milliseconds limit,
             const std::string& display = "") {
    arguments.insert(arguments.begin(), "xdotool");
    test_support::ChildOptions options;
    if (!display.empty()) options.with("DISPLAY=" + display);
    Child child(arguments, options);
    return child.started() && child.wait(static_cast<int>(limit.count())).exit_status == 0;
}

// Under load the server now and then refuses a new connection, so a failed xdotool is tried
// again until `limit` has passed.
bool xdotool_retrying(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                      const std::string& display = "") {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (xdotool(arguments, std::max(left, std::chrono::milliseconds(100)), display))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Presses a key on the display, through XTest as a keyboard would, or with "button N" a button
// of the pointer (4 and 5: the wheel up and down), where the pointer is; false without xdotool.
bool press_key(const std::string& key) {
    if (key.starts_with("button "))
        return xdotool_retrying({"click", key.substr(7)}, std::chrono::seconds(2));
    return xdotool_retrying({"key", key}, std::chrono::seconds(2));
}

// Waits until the child's window is mapped, so that it is past its start-up, which takes seconds
// on a loaded machine; false without xdotool or after half a minute.
bool wait_for_window(const Child& child, const std::string& display = "") {
    return xdotool_retrying({"search", "--sync", "--pid", std::to_string(child.pid())},
                            std::chrono::seconds(30), display);
}

// The keys of the controls, pressed as a person presses them, each sequence ending with "s",
// which saves the picture on screen: it must be the boundary the keys lead to, exactly.
TEST(Window, KeysLeadToTheBoundaryTheySay) {
    if (!press_key("shift")) GTEST_SKIP() << "xdotool is not installed";
    struct Case {
        const Demo* demo;
        std::string frames;
        std::vector<std::string> keys;
        std::string saved; // the saved picture's name
        int boundary;      // 0: the text screen
    };
    const Case cases[] = {
        {&intro_demo, "1-", {"Right", "Right", "Right"}, "intro-0004.png", 4},
        {&intro_demo, "1-", {"Right", "Right", "Left", "Home", "Right"}, "intro-0002.png", 2},
        {&intro_demo, "1-", {"period", "period", "comma", "period"}, "intro-0003.png", 3},
        {&intro_demo, "1-", {"2", "button 4"}, "intro-0411.png", 411},
        {&intro_demo, "1-", {"3", "button 5", "button 5"}, "intro-0265.png", 265},
        {&intro_demo, "1-", {"3"}, "intro-0405.png", 405},
        {&intro_demo, "1-", {"4", "Prior"}, "intro-0589.png", 589},
        {&intro_demo, "1-", {"2", "shift+Right", "Next"}, "intro-0481.png", 481},
        {&intro_demo, "900-", {"End", "Left", "Left"}, "intro-0978.png", 978},
        {&intro_demo, "900-", {"End"}, "intro-text.png", 0},
        // Burn's end is its last picture: Left goes back from it.
        {&burn_demo, "1-", {"End", "Left", "F12"}, "burn-1099.png", 1099},
        {&burn_demo, "1-", {"End"}, "burn-1100.png", 1100},
    };
    test_support::TemporaryFolder folder;
    for (const Case& c : cases) {
        std::string keys;
        for (const std::string& key : c.keys) keys += " " + key;
        SCOPED_TRACE(std::string(c.demo->name) + " --frames " + c.frames + ":" + keys);
        Child child(
            {program_path(*c.demo), "--window", "--paused", "--frames", c.frames, "--scale", "1"},
            test_support::ChildOptions().in(folder.path.string()));
        ASSERT_TRUE(wait_for_window(child));
        for (const std::string& key : c.keys) {
            ASSERT_TRUE(press_key(key));
        }
        if (c.keys.back() != "F12") {
            ASSERT_TRUE(press_key("s"));
        }
        const std::string saved = (folder.path / c.saved).string();
        for (int tries = 0; tries < 200 && !std::filesystem::exists(saved); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(press_key("q"));
        const ChildResult exit = child.wait(30000);
        EXPECT_EQ(exit.exit_status, 0) << exit.standard_error;
        EXPECT_NE(exit.standard_error.find("saved " + c.saved), std::string::npos)
            << exit.standard_error;
        const test_support::DecodedPng png = test_support::read_png(saved);
        ASSERT_TRUE(png.indexed);
        const std::vector<std::string> golden = golden_lines(std::string(c.demo->name));
        // The pixels' shape on screen: graphics pixels 1.2 times as tall, the text's dots 27:20.
        using Shape = std::array<uint32_t, 2>;
        EXPECT_EQ(png.pixels_per_unit, (c.boundary == 0 ? Shape{27, 20} : Shape{6, 5}));
        if (c.boundary == 0) {
            EXPECT_EQ(png.width, text_picture_width);
            EXPECT_EQ(png.height, text_picture_height);
        } else {
            ASSERT_EQ(png.width, vga::screen_width);
            const std::string& line = golden[static_cast<std::size_t>(c.boundary - 1)];
            EXPECT_NE(line.find(" " + test_support::sha256_hex(png.pixels) + " "),
                      std::string::npos)
                << "the saved indices are not boundary " << c.boundary << "'s";
        }
        std::filesystem::remove(saved);
    }
}

// Paused, the window holds its boundary; a second picture saved later is of the same one, and
// never replaces the first.
TEST(Window, PauseHoldsTheBoundary) {
    if (!press_key("shift")) GTEST_SKIP() << "xdotool is not installed";
    test_support::TemporaryFolder folder;
    Child child({program_path(intro_demo), "--window", "--frames", "100-", "--scale", "1"},
                test_support::ChildOptions().in(folder.path.string()));
    ASSERT_TRUE(wait_for_window(child));
    ASSERT_TRUE(press_key("space"));
    ASSERT_TRUE(press_key("s"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(press_key("s"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(press_key("Escape"));
    const ChildResult exit = child.wait(30000);
    EXPECT_EQ(exit.exit_status, 0) << exit.standard_error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2U) << exit.standard_error;
    // Sorted, "-2" comes before the first name's ".png".
    EXPECT_EQ(names[0], names[1].substr(0, names[1].size() - 4) + "-2.png");
    EXPECT_EQ(test_support::read_png(folder / names[0]).pixels,
              test_support::read_png(folder / names[1]).pixels);
}

TEST(Window, SignalsEndTheViewerAtOnceWithTheirStatus) {
    struct Case {
        int signal;
        std::string frames; // during the graphics, or on the text screen after the end
        int status;
    };
    const Case cases[] = {{SIGINT, "1-", 130}, {SIGTERM, "1-", 143}, {SIGINT, "text", 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " with --frames " + c.frames);
        // --stats shows that the viewer itself ended, not the signal's default action.
        Child child = start(intro_demo, {"--window", "--frames", c.frames, "--stats"});
        ASSERT_TRUE(wait_for_window(child));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        child.signal(c.signal);
        const ChildResult exit = child.wait();
        EXPECT_EQ(exit.exit_status, c.status) << exit.standard_error;
        EXPECT_NE(exit.standard_error.find("boundaries computed"), std::string::npos)
            << exit.standard_error;
        EXPECT_EQ(exit.standard_output, "");
    }
}

// Presses `key` every 200 ms until the viewer ends; false if it has not within two minutes.
// A press can fail as the viewer leaves the display; only the viewer's end counts.
bool press_until_ended(Child& child, const std::string& key) {
    for (int tries = 0; tries < 600 && child.running(); ++tries) {
        press_key(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return !child.running();
}

// Without a window manager the pointer, in the middle of the screen, gives the centred window
// the keyboard.
// c turns the monitor's picture on and off while playing.
TEST(Window, CTogglesTheMonitorsPicture) {
    if (!press_key("shift")) GTEST_SKIP() << "xdotool is not installed";
    Playback playback(intro_demo);
    playback.seek(560);
    const IndexedPicture picture = graphics_picture(playback.machine());
    const RgbImage exact = test_support::scaled(test_support::rgb_of(picture), 640, 400);
    const RgbImage monitor = as_shown_on_monitor(picture, false, {640, 400});
    Child child =
        start(intro_demo, {"--paused", "--frames", "560", "--scale", "2", "--no-aspect", "--crt"});
    ASSERT_TRUE(wait_for_window(child));
    // Each picture in turn, within a deadline: the window draws a moment after the key.
    const auto shows = [](const RgbImage& wanted) {
        for (int tries = 0; tries < 100; ++tries) {
            const auto screen = test_support::capture_screen();
            if (screen && test_support::find_exactly(*screen, wanted)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    EXPECT_TRUE(shows(monitor)) << "with --crt";
    ASSERT_TRUE(press_key("c"));
    EXPECT_TRUE(shows(exact)) << "after c";
    ASSERT_TRUE(press_key("c"));
    EXPECT_TRUE(shows(monitor)) << "after c again";
    ASSERT_TRUE(press_key("q"));
    EXPECT_EQ(child.wait(30000).exit_status, 0);
}

TEST(Window, KeysDuringTheGraphicsChangeNothing) {
    if (!press_key("shift")) GTEST_SKIP() << "xdotool is not installed";
    Child child = start(intro_demo, {"--window", "--frames", "900-", "--stats", "--scale", "1"});
    ASSERT_TRUE(press_until_ended(child, "x"));
    const ChildResult exit = child.wait();
    EXPECT_EQ(exit.exit_status, 0) << exit.standard_error;
    Playback playback(intro_demo);
    playback.run_to_end();
    EXPECT_EQ(exit.standard_output, text_rows_above_cursor(playback.machine()));
    EXPECT_NE(exit.standard_error.find("979 boundaries computed"), std::string::npos)
        << "a key cut the graphics short: " << exit.standard_error;
}

TEST(Window, TheTextScreenStaysUntilAKeyIsPressed) {
    if (!press_key("shift")) GTEST_SKIP() << "xdotool is not installed";
    Child child = start(intro_demo, {"--window", "--frames", "text", "--scale", "1"});
    ASSERT_TRUE(wait_for_window(child));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(child.running());
    ASSERT_TRUE(press_key("Alt_L"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(child.running()) << "a modifier alone is not a key press";
    ASSERT_TRUE(press_until_ended(child, "Return"));
    const ChildResult exit = child.wait();
    EXPECT_EQ(exit.exit_status, 0) << exit.standard_error;
    EXPECT_NE(exit.standard_output.find("A Mosscrawl Production"), std::string::npos);
}

// The screen shows `wanted` somewhere within a deadline: the window draws a moment after a key,
// and a message over the picture goes after a few seconds.
bool screen_shows(const RgbImage& wanted) {
    for (int tries = 0; tries < 100; ++tries) {
        const auto screen = test_support::capture_screen();
        if (screen && test_support::find_exactly(*screen, wanted)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Without a window manager, full screen is the window covering the screen, the picture laid out
// for that size; Escape leaves it before it quits, and a double click, which gives a click to
// pause and one to play on, goes back to it.
TEST(Window, FullScreenWithoutAWindowManagerAndEscapeLeavesItFirst) {
    if (!press_key("shift")) GTEST_SKIP() << "xdotool is not installed";
    const auto screen = test_support::capture_screen();
    ASSERT_TRUE(screen);
    Playback playback(intro_demo);
    playback.seek(560);
    const RgbImage picture = test_support::rgb_of(graphics_picture(playback.machine()));
    const RgbImage full = as_shown(picture, true, screen->width, screen->height);
    const RgbImage windowed = test_support::scaled(picture, 320, 240);
    Child child =
        start(intro_demo, {"--paused", "--frames", "560-", "--scale", "1", "--fullscreen"});
    ASSERT_TRUE(wait_for_window(child));
    EXPECT_TRUE(screen_shows(full)) << "with --fullscreen";
    ASSERT_TRUE(press_key("Escape"));
    EXPECT_TRUE(screen_shows(windowed)) << "after Escape";
    EXPECT_TRUE(child.running()) << "Escape left full screen";
    ASSERT_TRUE(xdotool_retrying({"click", "--repeat", "2", "--delay", "60", "1"},
                                 std::chrono::seconds(2)));
    EXPECT_TRUE(screen_shows(full)) << "after a double click, still paused";
    ASSERT_TRUE(press_key("Escape"));
    ASSERT_TRUE(press_key("Escape"));
    EXPECT_EQ(child.wait(30000).exit_status, 0);
}

// With --loop the end is held for --hold seconds and the selection plays again, until a signal.
TEST(Window, LoopPlaysTheSelectionAgainAfterTheHold) {
    Child child = start(intro_demo,
                        {"--frames", "975-", "--loop", "--hold", "0.2", "--stats", "--scale", "1"});
    ASSERT_TRUE(wait_for_window(child));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    child.signal(SIGINT);
    const ChildResult exit = child.wait();
    EXPECT_EQ(exit.exit_status, 130) << exit.standard_error;
    const std::size_t shown = exit.standard_error.find(" shown");
    ASSERT_NE(shown, std::string::npos) << exit.standard_error;
    const std::size_t before = exit.standard_error.rfind(' ', shown - 1);
    EXPECT_GT(std::stoi(exit.standard_error.substr(before + 1, shown - before - 1)), 10)
        << "the 5 boundaries shown once only: " << exit.standard_error;
}

// Docks join the running window to its launcher by the class the desktop entry names.
TEST(Window, ClassIsTheDesktopEntrysStartupWMClass) {
    if (!press_key("shift")) GTEST_SKIP() << "xdotool is not installed";
    for (const Demo* demo : {&intro_demo, &burn_demo}) {
        SCOPED_TRACE(demo->name);
        const std::string entry =
            test_support::read_file(std::string(DIST_DIR) + "/applications/io.github.vga_demos." +
                                    std::string(demo->name) + ".desktop")
                .value_or("");
        const std::size_t key = entry.find("\nStartupWMClass=");
        ASSERT_NE(key, std::string::npos) << entry;
        const std::size_t value = key + 16;
        const std::string wm_class = entry.substr(value, entry.find('\n', value) - value);
        Child child = start(*demo, {"--paused", "--scale", "1"});
        ASSERT_TRUE(wait_for_window(child));
        const ChildResult found =
            test_support::run_child({"xdotool", "search", "--pid", std::to_string(child.pid())});
        const std::string window =
            found.standard_output.substr(0, found.standard_output.find('\n'));
        const ChildResult property = test_support::run_child({"xprop", "-id", window, "WM_CLASS"});
        EXPECT_NE(property.standard_output.find(", \"" + wm_class + "\""), std::string::npos)
            << property.standard_output;
        ASSERT_TRUE(press_key("q"));
        EXPECT_EQ(child.wait(30000).exit_status, 0);
    }
}

// s saves into --screenshot-dir, or with --desktop (as the desktop entry starts the programs)
// into the pictures folder the XDG user directories name, made where it is missing.
TEST(Window, SSavesWhereAsked) {
    if (!press_key("shift")) GTEST_SKIP() << "xdotool is not installed";
    struct Case {
        std::vector<std::string> arguments;
        std::string user_dirs; // the user's user-dirs.dirs, if any
        std::string folder;    // where the picture goes, in the home folder
    };
    const Case cases[] = {
        {{"--screenshot-dir", "shots"}, "", "shots"},
        {{"--desktop"}, "", "Pictures"},
        {{"--desktop"}, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "Bilder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.user_dirs);
        const test_support::TemporaryFolder home;
        std::filesystem::create_directory(home.path / "shots");
        if (!c.user_dirs.empty()) {
            std::filesystem::create_directory(home.path / ".config");
            std::ofstream(home.path / ".config/user-dirs.dirs") << c.user_dirs;
        }
        std::vector<std::string> arguments{
            program_path(intro_demo), "--paused", "--frames", "100-", "--scale", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        Child child(arguments, test_support::ChildOptions()
                                   .in(home.path.string())
                                   .with("HOME=" + home.path.string())
                                   .without({"XDG_PICTURES_DIR", "XDG_CONFIG_HOME"}));
        ASSERT_TRUE(wait_for_window(child));
        ASSERT_TRUE(press_key("s"));
        const std::filesystem::path saved = home.path / c.folder / "intro-0100.png";
        for (int tries = 0; tries < 200 && !std::filesystem::exists(saved); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(press_key("q"));
        const ChildResult exit = child.wait(30000);
        EXPECT_EQ(exit.exit_status, 0) << exit.standard_error;
        EXPECT_TRUE(std::filesystem::exists(saved)) << exit.standard_error;
    }
}

// An X server of the test's own, on a display number it chooses.
class PrivateXServer {
  public:
    PrivateXServer()
        : server_({"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                   "640x480x24"}) {
        for (int tries = 0; tries < 300 && display_.empty(); ++tries) {
            const std::string written = server_.output_so_far();
            if (written.find('\n') != std::string::npos)
                display_ = ":" + written.substr(0, written.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~PrivateXServer() { server_.signal(SIGCONT); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& display() const { return display_; }
    void freeze() const { server_.signal(SIGSTOP); }

  private:
    Child server_;
    std::string display_;
};

// Ctrl+C ends the viewer even when the X server it waits on is frozen, within the watchdog's
// grace; nothing on the server's side is needed for that.
TEST(Window, CtrlCEndsTheViewerOfAFrozenXServer) {
    if (!press_key("shift")) GTEST_SKIP() << "xdotool is not installed";
    const PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "the private X server did not start";
    Child child({program_path(intro_demo), "--window", "--scale", "1"},
                test_support::ChildOptions().with("DISPLAY=" + server.display()));
    ASSERT_TRUE(wait_for_window(child, server.display()));
    server.freeze();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    child.signal(SIGINT);
    const auto sent = std::chrono::steady_clock::now();
    const ChildResult exit = child.wait(20000);
    EXPECT_EQ(exit.exit_status, 130) << exit.standard_error;
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
}

// Without the system's console font the window still plays burn, whose text screen is blank;
// the intro's needs one, and the message names the package. (A mount namespace of the test's own
// hides the fonts.)
TEST(Window, OnlyATextScreenNeedsTheConsoleFont) {
    const auto without_fonts = [](const Demo& demo, const std::vector<std::string>& arguments) {
        std::vector<std::string> words{
            "unshare",
            "--mount",
            "--map-root-user",
            "sh",
            "-c",
            "mount -t tmpfs none /usr/share/consolefonts && exec \"$0\" \"$@\"",
            program_path(demo)};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return test_support::run_child(words);
    };
    if (test_support::run_shell("unshare --mount --map-root-user true") != 0)
        GTEST_SKIP() << "no mount namespace here";
    const std::string shot = scratch_path("burn-without-font.png");
    const ChildResult burn = without_fonts(burn_demo, {"--frames", "5", "--screenshot", shot});
    EXPECT_EQ(burn.exit_status, 0) << burn.standard_error;
    EXPECT_TRUE(test_support::read_png_rgb(shot).has_value());
    const ChildResult intro = without_fonts(intro_demo, {"--window", "--frames", "text"});
    EXPECT_EQ(intro.exit_status, 1);
    EXPECT_NE(intro.standard_error.find("install the Debian package console-data"),
              std::string::npos)
        << intro.standard_error;
}

TEST(Window, RefusesWhatItCannotDoInOneLine) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> unset;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"--window", "--font", "/nonexistent/font.psf"}, {}, 1, "/nonexistent/font.psf"},
        {{"--frames", "5", "--screenshot", "/nonexistent/dir/x.png"},
         {},
         1,
         "cannot write '/nonexistent/dir/x.png'"},
        {{}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, 2, "--framehash"},
        {{"--window"},
         {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
         1,
         "cannot open a window"},
    };
    for (const Case& c : cases) {
        std::string words;
        for (const auto& word : c.arguments) words += " " + word;
        SCOPED_TRACE("intro" + words);
        const ChildResult exit = run(intro_demo, c.arguments, c.unset);
        const std::string& err = exit.standard_error;
        EXPECT_EQ(exit.exit_status, c.status) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(exit.standard_output, "");
    }
}

} // namespace
} // namespace player
