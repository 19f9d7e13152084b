// The terminal viewer in real terminals, xterm as a VT340 with 256 colour registers and kitty, on
// the display that run_with_xvfb.sh provides: the screen read back while a boundary is shown
// must hold the golden picture at 640 x 480, pixel for pixel.

#include "player/picture/png_file.h"
#include "player/session/playback.h"
#include "player/terminal/sixel_encoder.h"
#include "tests/support/child_process.h"
#include "tests/support/decoders.h"
#include "tests/support/files.h"
#include "tests/support/golden.h"
#include "tests/support/pictures.h"
#include "tests/support/pixel_terminal.h"
#include "tests/support/x11_capture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto patience = 60s; // kitty's start under a loaded machine takes seconds
// The boundary is on screen for a second (--fps 1) before the text screen follows; a machine
// busy with other work can let that second pass between two screenshots.
constexpr int attempts = 3;

struct TerminalProgram {
    std::string name;
    std::vector<std::string> command; // the script to run is added at the end
    bool sixel = false;               // colours as xterm makes them of sixel percentages
};

const TerminalProgram xterm{"xterm",
                            {"xterm", "-geometry", "120x42+0+0", "-xrm",
                             "XTerm*decTerminalID: vt340", "-xrm", "XTerm*numColorRegisters: 256",
                             "-e", "sh"},
                            true};
// 110 x 32 cells of 9 x 18 pixels, with kitty's own defaults: no configuration file is read.
const TerminalProgram kitty{"kitty",
                            {"kitty", "--config", "NONE", "-o", "initial_window_width=110c", "-o",
                             "initial_window_height=32c", "-o", "remember_window_size=no", "-o",
                             "window_padding_width=0", "sh"},
                            false};

struct Shown {
    const player::Demo* demo = nullptr;
    std::string program;
    int boundary = 0;
};

// The boundary's picture as the golden framehash holds it.
player::RgbImage golden_picture(const Shown& shown, bool sixel) {
    player::Playback playback(*shown.demo);
    playback.seek(shown.boundary);
    const player::IndexedPicture picture = player::graphics_picture(playback.machine());
    const std::string hex = test_support::sha256_hex(
        std::vector<uint8_t>(picture.indices.begin(), picture.indices.end()));
    const auto lines = golden_lines(std::string(shown.demo->name));
    EXPECT_NE(lines.at(static_cast<std::size_t>(shown.boundary - 1)).find(hex), std::string::npos)
        << "not the golden boundary";
    if (!sixel) return test_support::rgb_of(picture);
    return test_support::rgb_through(picture, [](uint8_t intensity) {
        return pixel_terminal::xterm_sixel_level(player::sixel_percent(intensity));
    });
}

struct Watch {
    bool found = false;
    std::string status; // the viewer's exit status as the script wrote it
    std::string standard_error;
    std::string terminal_log; // what the terminal itself wrote on its standard error
    std::optional<player::RgbImage> last_screen;
};

// Starts the terminal running the viewer at the boundary, then reads the screen back until it
// holds `expected` or the viewer has ended.
Watch watch(const TerminalProgram& terminal, const Shown& shown, const player::RgbImage& expected) {
    const test_support::TemporaryFolder folder;
    // As a person starts it: in a terminal whose window is up, here for half a second.
    std::ofstream(folder / "play.sh")
        << "cd '" << folder.path.string() << "'\n"
        << "sleep 0.5\n"
        // As over ssh, where COLORTERM does not come: the terminal is asked.
        << "unset COLORTERM\n"
        << "export LC_ALL=C.UTF-8\n"
        << "'" << shown.program << "' --terminal --exit-at-end --frames " << shown.boundary
        << " --fps 1 2> stderr\n"
        << "echo $? > status.part && mv status.part status\n";
    std::vector<std::string> command = terminal.command;
    command.push_back(folder / "play.sh");
    // kitty keeps its cache and looks for configuration under these; here they are the test's.
    const std::string home = folder / "home";
    fs::create_directory(home);
    std::vector<std::string> started{"env",
                                     "-u",
                                     "TMUX",
                                     "-u",
                                     "STY",
                                     "XDG_CONFIG_HOME=" + home,
                                     "XDG_CACHE_HOME=" + home,
                                     "HOME=" + home};
    started.insert(started.end(), command.begin(), command.end());
    test_support::Child terminal_process(started);
    Watch result;
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline && !fs::exists(folder / "status")) {
        result.last_screen = test_support::capture_screen();
        if (result.last_screen && test_support::find_exactly(*result.last_screen, expected)) {
            result.found = true;
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    while (Clock::now() < deadline && !fs::exists(folder / "status"))
        std::this_thread::sleep_for(20ms);
    result.terminal_log = terminal_process.wait(10'000).standard_error;
    result.status = test_support::read_file(folder / "status").value_or("none\n");
    result.standard_error = test_support::read_file(folder / "stderr").value_or("");
    return result;
}

TEST(TerminalWindow, RealTerminalsShowEveryPixelChosenByThemselves) {
    const Shown cases[] = {
        {&player::intro_demo, INTRO_PATH, 200},
        {&player::intro_demo, INTRO_PATH, 560},
        {&player::burn_demo, BURN_PATH, 600},
    };
    for (const TerminalProgram* terminal : {&xterm, &kitty}) {
        ASSERT_EQ(test_support::run_shell("command -v " + terminal->command[0] + " >/dev/null"), 0)
            << terminal->name << " is not installed; tools/install-deps installs it";
        for (const Shown& shown : cases) {
            SCOPED_TRACE(terminal->name + ": " + std::string(shown.demo->name) + " boundary " +
                         std::to_string(shown.boundary));
            const player::RgbImage expected =
                test_support::at_whole_multiple(golden_picture(shown, terminal->sixel), true, 2);
            Watch seen;
            for (int attempt = 0; attempt < attempts && !seen.found; ++attempt)
                seen = watch(*terminal, shown, expected);
            EXPECT_TRUE(seen.found) << "no screenshot held the picture at 640 x 480 exactly";
            EXPECT_EQ(seen.status, "0\n") << seen.standard_error;
            // kitty logs each question it does not know and each synchronized update ended
            // that had not begun.
            EXPECT_EQ(seen.terminal_log.find("PARSE ERROR"), std::string::npos)
                << seen.terminal_log;
            EXPECT_EQ(seen.terminal_log.find("Pending mode"), std::string::npos)
                << seen.terminal_log;
            if (!seen.found && seen.last_screen) {
                const std::string path = std::string(SCRATCH_DIR) + "/terminal-" + terminal->name +
                                         "-" + std::string(shown.demo->name) + "-" +
                                         std::to_string(shown.boundary) + "-actual.png";
                const std::vector<uint8_t> png = player::encode_png(*seen.last_screen);
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(png.data()),
                           static_cast<std::streamsize>(png.size()));
                ADD_FAILURE() << "the last screenshot is " << path;
            }
        }
    }
}

} // namespace
