// The window viewer, run as a person runs it, on the display that run_with_xvfb.sh provides.
#include "player/session/picture.h"
#include "player/session/playback.h"
#include "player/text/psf_font.h"
#include "player/text/text_output.h"
#include "player/text/text_picture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <png.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace player {
namespace {

struct Exit {
    int status = -1;
    std::string out;
    std::string err;
};

std::string program_path(const Demo& demo) {
    return std::string(PROGRAMS_DIR) + "/" + std::string(demo.name);
}

std::string scratch_path(const std::string& name) {
    return std::string(SCRATCH_DIR) + "/" + name;
}

std::string read_all(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A running viewer, its output going to files; the environment is this process's, less the
// names in `unset`.
class Child {
  public:
    Child(const Demo& demo, const std::vector<std::string>& arguments,
          const std::vector<std::string>& unset = {})
        : out_(scratch_path(std::string(demo.name) + "-out.txt")),
          err_(scratch_path(std::string(demo.name) + "-err.txt")) {
        std::vector<std::string> words{program_path(demo)};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable(*entry);
            bool keep = true;
            for (const auto& name : unset) keep = keep && variable.rfind(name + "=", 0) != 0;
            if (keep) envp.push_back(*entry);
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void signal(int number) const { ::kill(pid_, number); }
    pid_t pid() const { return pid_; }

    bool running() {
        int raw = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &raw, WNOHANG) == 0) return pid_ > 0;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        pid_ = -1;
        return false;
    }

    Exit wait() {
        Exit result;
        int raw = 0;
        if (pid_ > 0 && ::waitpid(pid_, &raw, 0) == pid_)
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        pid_ = -1;
        result.status = status_;
        result.out = read_all(out_);
        result.err = read_all(err_);
        return result;
    }

  private:
    std::string out_;
    std::string err_;
    pid_t pid_ = -1;
    int status_ = -1;
};

Exit run(const Demo& demo, const std::vector<std::string>& arguments,
         const std::vector<std::string>& unset = {}) {
    return Child(demo, arguments, unset).wait();
}

std::optional<RgbImage> read_png(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return std::nullopt;
    png.format = PNG_FORMAT_RGB;
    RgbImage image{static_cast<int>(png.width), static_cast<int>(png.height),
                   std::vector<uint8_t>(PNG_IMAGE_SIZE(png))};
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0)
        return std::nullopt;
    return image;
}

// The picture placed as the window places it: scaled into the centred area, black around it.
RgbImage as_shown(const RgbImage& picture, bool aspect, int width, int height) {
    const Rect area = aspect ? fit_centred(4, 3, width, height)
                             : fit_centred(vga::screen_width, vga::screen_height, width, height);
    const RgbImage scaled = scale_nearest(picture, area.width, area.height);
    RgbImage canvas{width, height,
                    std::vector<uint8_t>(3 * static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < area.height; ++y) {
        std::copy_n(
            scaled.pixels.begin() + 3 * static_cast<std::ptrdiff_t>(y) * area.width, 3 * area.width,
            canvas.pixels.begin() + 3 * (static_cast<std::ptrdiff_t>(area.y + y) * width + area.x));
    }
    return canvas;
}

// Where two pictures first differ, or nothing when they are the same.
std::optional<std::string> first_difference(const RgbImage& actual, const RgbImage& expected) {
    if (actual.width != expected.width || actual.height != expected.height) {
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
               ", expected " + std::to_string(expected.width) + "x" +
               std::to_string(expected.height);
    }
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
        if (actual.pixels[i] != expected.pixels[i]) {
            const std::size_t pixel = i / 3;
            return "first difference at x " + std::to_string(pixel % actual.width) + ", y " +
                   std::to_string(pixel / actual.width);
        }
    }
    return std::nullopt;
}

struct ScreenshotCase {
    const Demo* demo;
    std::string frames; // a boundary number, or "text"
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
    const ScreenshotCase cases[] = {
        {&intro_demo, "1", 1, true},     {&intro_demo, "340", 2, false},
        {&intro_demo, "372", 1, true},   {&intro_demo, "600", 2, true},
        {&intro_demo, "900", 1, false},  {&intro_demo, "text", 1, true},
        {&intro_demo, "text", 2, false}, {&burn_demo, "450", 1, true},
        {&burn_demo, "700", 2, false},   {&burn_demo, "text", 1, true},
    };
    const Font font = load_psf_font(default_font_path());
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
        const Exit exit = run(*c.demo, arguments);
        ASSERT_EQ(exit.status, 0) << exit.err;
        EXPECT_EQ(exit.out, "") << "a screenshot run prints nothing";
        const auto actual = read_png(path);
        ASSERT_TRUE(actual) << "no readable PNG at " << path;
        EXPECT_EQ(actual->width, vga::screen_width * c.scale);
        EXPECT_EQ(actual->height, (c.aspect ? 240 : vga::screen_height) * c.scale);

        auto& playback = playbacks[c.demo];
        if (!playback) playback = std::make_unique<Playback>(*c.demo);
        RgbImage picture;
        if (c.frames == "text") {
            playback->run_to_end();
            picture = text_picture(playback->machine(), font, cursor_lit(0));
        } else {
            const int boundary = std::stoi(c.frames);
            ASSERT_EQ(playback->seek(boundary)->number, boundary) << "cases out of run order";
            picture = graphics_picture(playback->machine());
        }
        const auto difference =
            first_difference(*actual, as_shown(picture, c.aspect, actual->width, actual->height));
        EXPECT_FALSE(difference) << *difference << " in " << path;
    }
}

TEST(Window, RunEndsWithTheTextScreenOnStandardOutputAndStats) {
    constexpr int shown = 40;
    const Demo* programs[] = {&intro_demo, &burn_demo};
    for (const Demo* demo : programs) {
        SCOPED_TRACE(demo->name);
        const std::string last_ones = std::to_string(demo->boundary_count - shown + 1) + "-";
        const Exit exit = run(
            *demo, {"--window", "--frames", last_ones, "--fps", "max", "--exit-at-end", "--stats"});
        Playback playback(*demo);
        playback.run_to_end();
        EXPECT_EQ(exit.status, playback.machine().exit_status.value_or(0)) << exit.err;
        EXPECT_EQ(exit.out, text_rows_above_cursor(playback.machine()));
        const std::string counts = std::to_string(demo->boundary_count) + " boundaries computed, " +
                                   std::to_string(shown) + " shown";
        EXPECT_NE(exit.err.find(counts), std::string::npos) << exit.err;
    }
}

// Runs xdotool with `arguments`, its standard output discarded; true when it succeeds within
// `limit`. False without xdotool.
bool xdotool(std::vector<std::string> arguments, std::chrono::milliseconds limit) {
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "xdotool", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) == pid) return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

// Under load the server now and then refuses a new connection, so a failed xdotool is tried
// again until `limit` has passed.
bool xdotool_retrying(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (xdotool(arguments, std::max(left, std::chrono::milliseconds(100)))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Presses a key on the display, through XTest as a keyboard would; false without xdotool.
bool press_key(const std::string& key) {
    return xdotool_retrying({"key", key}, std::chrono::seconds(2));
}

// Waits until the child's window is mapped, so that it is past its start-up, which takes seconds
// on a loaded machine; false without xdotool or after half a minute.
bool wait_for_window(const Child& child) {
    return xdotool_retrying({"search", "--sync", "--pid", std::to_string(child.pid())},
                            std::chrono::seconds(30));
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
        Child child(intro_demo, {"--window", "--frames", c.frames, "--stats"});
        ASSERT_TRUE(wait_for_window(child));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        child.signal(c.signal);
        const Exit exit = child.wait();
        EXPECT_EQ(exit.status, c.status) << exit.err;
        EXPECT_NE(exit.err.find("boundaries computed"), std::string::npos) << exit.err;
        EXPECT_EQ(exit.out, "");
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
TEST(Window, KeysDuringTheGraphicsChangeNothing) {
    if (!press_key("shift")) GTEST_SKIP() << "xdotool is not installed";
    Child child(intro_demo, {"--window", "--frames", "900-", "--stats", "--scale", "1"});
    ASSERT_TRUE(press_until_ended(child, "space"));
    const Exit exit = child.wait();
    EXPECT_EQ(exit.status, 0) << exit.err;
    Playback playback(intro_demo);
    playback.run_to_end();
    EXPECT_EQ(exit.out, text_rows_above_cursor(playback.machine()));
    EXPECT_NE(exit.err.find("979 boundaries computed"), std::string::npos)
        << "a key cut the graphics short: " << exit.err;
}

TEST(Window, TheTextScreenStaysUntilAKeyIsPressed) {
    if (!press_key("shift")) GTEST_SKIP() << "xdotool is not installed";
    Child child(intro_demo, {"--window", "--frames", "text", "--scale", "1"});
    ASSERT_TRUE(wait_for_window(child));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(child.running());
    ASSERT_TRUE(press_key("Alt_L"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(child.running()) << "a modifier alone is not a key press";
    ASSERT_TRUE(press_until_ended(child, "Return"));
    const Exit exit = child.wait();
    EXPECT_EQ(exit.status, 0) << exit.err;
    EXPECT_NE(exit.out.find("A Mosscrawl Production"), std::string::npos);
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
        const Exit exit = run(intro_demo, c.arguments, c.unset);
        EXPECT_EQ(exit.status, c.status) << exit.err;
        EXPECT_NE(exit.err.find(c.message), std::string::npos) << exit.err;
        EXPECT_EQ(std::count(exit.err.begin(), exit.err.end(), '\n'), 1) << exit.err;
        EXPECT_EQ(exit.out, "");
    }
}

} // namespace
} // namespace player
