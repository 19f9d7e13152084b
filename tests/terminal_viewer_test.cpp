// The terminal viewer played in tmux panes, each on a tmux server of its own, read back with
// capture-pane.

#include "player/session/playback.h"
#include "player/text/font_file.h"
#include "player/text/text_picture.h"
#include "tests/support/child_process.h"
#include "tests/support/decoders.h"
#include "tests/support/files.h"
#include "tests/support/golden.h"
#include "tests/support/terminal_expected.h"
#include "tests/support/terminal_model.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using player::TextPainter;
using terminal_model::Halves;
using test_support::read_file;
using test_support::shell_output;

constexpr auto patience = 120s; // the sanitizer build under a full ctest -j is slow
constexpr std::string_view upper_half_block = "\u2580";

bool eventually(const std::function<bool()>& condition, std::chrono::seconds timeout = patience) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

struct PaneRun {
    std::string program = INTRO_PATH;
    std::string arguments = "--terminal";
    int columns = 160;
    int rows = 50;
    std::string environment = "export COLORTERM=truecolor";
};

// One program run in a tmux pane. The pane's script (bash, which goes on after a child that
// Ctrl+C ended by exiting with 130, as an interactive shell would) records the terminal's modes
// before and after, the program's process id, standard error and exit status, then keeps the pane
// open so that what the program left can be read.
class TmuxPane {
  public:
    explicit TmuxPane(const PaneRun& run) {
        std::string pattern = (fs::temp_directory_path() / "terminal-viewer-test-XXXXXX").string();
        directory_ = ::mkdtemp(pattern.data());
        static int panes = 0;
        socket_ =
            "terminal-viewer-test-" + std::to_string(::getpid()) + "-" + std::to_string(panes++);
        std::ofstream(directory_ / "pane.sh")
            << "cd '" << directory_.string() << "'\n"
            << "stty -g > stty_before\n"
            << "export LC_ALL=C.UTF-8\n"
            << run.environment << "\n"
            << "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' '" << run.program << "' " << run.arguments
            << " 2> stderr\n"
            << "code=$?\n"
            << "stty -g > stty_after\n"
            << "echo $code > status.part && mv status.part status\n"
            << "exec sleep 600\n";
        tmux("-f /dev/null new-session -d -x " + std::to_string(run.columns) + " -y " +
             std::to_string(run.rows) + " 'bash " + (directory_ / "pane.sh").string() + "'");
    }
    ~TmuxPane() {
        tmux("kill-server");
        fs::remove_all(directory_);
    }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    std::string tmux(const std::string& arguments) const {
        return shell_output("tmux -L " + socket_ + " " + arguments + " 2>&1");
    }
    std::string capture() const { return tmux("capture-pane -p -e -N"); }
    std::string display(const std::string& format) const {
        std::string shown = tmux("display -p '" + format + "'");
        if (!shown.empty() && shown.back() == '\n') shown.pop_back();
        return shown;
    }
    terminal_model::Screen screen(int columns, int rows) const {
        terminal_model::Screen screen(columns, rows);
        screen.feed(capture());
        return screen;
    }
    bool shows_picture() const { return capture().find(upper_half_block) != std::string::npos; }

    std::string path(const std::string& name) const { return (directory_ / name).string(); }
    std::optional<std::string> file(const std::string& name) const {
        return read_file(directory_ / name);
    }
    // The program's exit status, once it has ended.
    std::optional<int> status() const {
        const auto text = file("status");
        if (!text) return std::nullopt;
        return std::stoi(*text);
    }
    bool alive() const { return tmux("has-session").empty(); }
    int wait_for_status() const {
        EXPECT_TRUE(eventually([&] { return status().has_value() || !alive(); }) && alive())
            << "the program never ended, or took its pane with it";
        return status().value_or(-1);
    }
    pid_t program_pid() const {
        EXPECT_TRUE(eventually([&] { return file("pid").has_value(); }));
        return static_cast<pid_t>(std::stoi(file("pid").value_or("0")));
    }

    // Whether the terminal is as the program found it: modes, cursor shown, main screen.
    void expect_restored() const {
        EXPECT_TRUE(eventually([&] { return file("stty_after").has_value(); }, 10s));
        EXPECT_EQ(file("stty_after"), file("stty_before")) << "terminal modes";
        EXPECT_EQ(display("#{cursor_flag}"), "1") << "cursor visible";
        EXPECT_EQ(display("#{alternate_on}"), "0") << "back on the main screen";
    }

  private:
    fs::path directory_;
    std::string socket_;
};

// The halves of every boundary from first to last.
std::vector<std::vector<Halves>> expected_pictures(const player::Demo& demo, int first, int last,
                                                   int columns, int rows, bool aspect,
                                                   bool true_colour) {
    player::Playback playback(demo);
    std::vector<std::vector<Halves>> pictures;
    for (int boundary = first; boundary <= last; ++boundary) {
        playback.seek(boundary);
        pictures.push_back(expected_halves(playback.machine(), columns, rows, aspect, true_colour));
    }
    return pictures;
}

// Waits until the pane shows exactly one of the pictures.
bool shows_one_of(const TmuxPane& pane, const std::vector<std::vector<Halves>>& pictures,
                  int columns, int rows) {
    return eventually([&] {
        const auto shown = shown_halves(pane.screen(columns, rows));
        return std::find(pictures.begin(), pictures.end(), shown) != pictures.end();
    });
}

TEST(TerminalViewer, PaneShowsTheBoundaryDue) {
    struct Case {
        std::string name;
        const player::Demo* demo;
        std::string program;
        int first, last;
        std::string extra_arguments;
        int columns, rows;
        std::string environment;
        bool ascii = false; // one colour a cell, no half blocks
    };
    const Case cases[] = {
        {"24-bit colour", &player::intro_demo, INTRO_PATH, 200, 205, "", 160, 50,
         "export COLORTERM=truecolor"},
        // tmux takes 24-bit colour and gives the terminal it runs in what that shows.
        {"no COLORTERM", &player::intro_demo, INTRO_PATH, 500, 505, "", 160, 50, "unset COLORTERM"},
        {"square pixels", &player::burn_demo, BURN_PATH, 300, 305, "--no-aspect", 100, 30,
         "export COLORTERM=truecolor"},
        {"a locale that is not UTF-8", &player::intro_demo, INTRO_PATH, 200, 205, "", 160, 50,
         "export LC_ALL=C", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + std::to_string(c.first) + "-" + std::to_string(c.last) +
                     ", " + c.name);
        auto pictures = expected_pictures(*c.demo, c.first, c.last, c.columns, c.rows,
                                          c.extra_arguments != "--no-aspect", true);
        for (auto& picture : pictures) {
            for (Halves& cell : picture) cell.bottom = c.ascii ? cell.top : cell.bottom;
        }
        TmuxPane pane({c.program,
                       "--terminal --fps 1 --frames " + std::to_string(c.first) + "-" +
                           std::to_string(c.last) + " " + c.extra_arguments,
                       c.columns, c.rows, c.environment});
        EXPECT_TRUE(shows_one_of(pane, pictures, c.columns, c.rows));
        const std::string captured = pane.capture();
        EXPECT_EQ(captured.find(upper_half_block) != std::string::npos, !c.ascii);
        EXPECT_NE(captured.find("48;2;"), std::string::npos);
        EXPECT_EQ(captured.find("48;5;"), std::string::npos);
        pane.tmux("send-keys C-c");
        EXPECT_EQ(pane.wait_for_status(), 130);
        pane.expect_restored();
    }
}

// The text screen as DOS left it: the credits in rows 0 to 9 (for burn, nothing), the cursor
// at row 12 (for burn, 0), nothing else above the last row (a status line's).
void expect_text_screen(const TmuxPane& pane, const vga::Machine& machine) {
    const terminal_model::Screen screen = pane.screen(160, 50);
    for (int row = 0; row < 49; ++row) {
        for (int column = 0; column < 160; ++column) {
            const bool on_text_screen = row < vga::text_rows && column < vga::text_columns;
            const char expected =
                on_text_screen ? static_cast<char>(machine.text_character(row, column)) : ' ';
            ASSERT_EQ(screen.cell(column, row).glyph, std::string(1, expected))
                << "row " << row << " column " << column;
        }
    }
    EXPECT_EQ(pane.display("#{cursor_x} #{cursor_y}"),
              std::to_string(machine.cursor_column) + " " + std::to_string(machine.cursor_row));
}

TEST(TerminalViewer, EndLeavesWhatDosLeaves) {
    struct Case {
        const player::Demo* demo;
        std::string program;
        int first; // the boundaries before are computed but not shown
    };
    const Case cases[] = {
        {&player::intro_demo, INTRO_PATH, 1},
        {&player::burn_demo, BURN_PATH, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        player::Playback playback(*c.demo);
        playback.run_to_end();
        const vga::Machine& machine = playback.machine();
        TmuxPane pane({c.program, "--terminal --exit-at-end --fps max --stats --frames " +
                                      std::to_string(c.first) + "-"});
        EXPECT_EQ(pane.wait_for_status(), machine.exit_status.value_or(0));
        expect_text_screen(pane, machine);
        pane.expect_restored();
        std::string stats(c.demo->name);
        stats += ": " + std::to_string(c.demo->boundary_count) + " boundaries computed, ";
        stats += std::to_string(c.demo->boundary_count - c.first + 1) + " shown";
        EXPECT_TRUE(pane.file("stderr").value_or("").starts_with(stats))
            << pane.file("stderr").value_or("");
    }
}

TEST(TerminalViewer, SignalsRestoreTheTerminal) {
    struct Case {
        std::string name;
        std::function<void(const TmuxPane&)> deliver;
        int status;
    };
    const Case cases[] = {
        {"Ctrl+C", [](const TmuxPane& pane) { pane.tmux("send-keys C-c"); }, 130},
        {"SIGTERM", [](const TmuxPane& pane) { ::kill(pane.program_pid(), SIGTERM); }, 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmuxPane pane({});
        ASSERT_TRUE(eventually([&] { return pane.shows_picture(); }));
        pane.tmux("send-keys x y z"); // keys do nothing
        c.deliver(pane);
        EXPECT_EQ(pane.wait_for_status(), c.status);
        pane.expect_restored();
        EXPECT_EQ(pane.capture().find(upper_half_block), std::string::npos);
        EXPECT_EQ(pane.file("stderr"), "");
    }
}

// Stopped from outside, the viewer gives the terminal back as it found it; continued, it takes
// the terminal again and draws the picture anew.
TEST(TerminalViewer, StoppedFromOutsideGivesTheTerminalBack) {
    TmuxPane pane({INTRO_PATH, "--terminal --fps 10"});
    ASSERT_TRUE(eventually([&] { return pane.shows_picture(); }));
    const pid_t pid = pane.program_pid();
    ::kill(pid, SIGTSTP);
    EXPECT_TRUE(eventually([&] { return pane.display("#{alternate_on}") == "0"; }));
    EXPECT_EQ(pane.display("#{cursor_flag}"), "1") << "cursor visible";
    const std::string modes = shell_output("stty -g -F " + pane.display("#{pane_tty}"));
    EXPECT_EQ(modes, pane.file("stty_before").value_or("")) << "terminal modes";
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(
        eventually([&] { return pane.display("#{alternate_on}") == "1" && pane.shows_picture(); }));
    pane.tmux("send-keys C-c");
    EXPECT_EQ(pane.wait_for_status(), 130);
    pane.expect_restored();
}

// The keys of the controls, sent as a person types them, each sequence ending with "s", which
// saves the picture on screen: it must be the boundary the keys lead to, exactly; q then ends
// the viewer with status 0 and the terminal as it was.
TEST(TerminalViewer, KeysLeadToTheBoundaryTheySay) {
    struct Case {
        std::string program;
        std::string name;
        std::vector<std::string> keys; // as tmux names them
        int boundary;
    };
    const Case cases[] = {
        {INTRO_PATH, "intro", {"Right", "Right", "Right"}, 4},
        {INTRO_PATH, "intro", {"3", "Right", "Right", "Left"}, 406},
        {INTRO_PATH, "intro", {"4", "PPage"}, 589},
        {INTRO_PATH, "intro", {"2", "S-Right", "NPage", "Home", "Right"}, 2},
        // Burn's end, a blank text screen, shows its last picture; Left goes back from it.
        {BURN_PATH, "burn", {"End", "Left"}, 1099},
        {BURN_PATH, "burn", {"End"}, 1100},
    };
    for (const Case& c : cases) {
        std::string keys;
        for (const std::string& key : c.keys) keys += " " + key;
        SCOPED_TRACE(c.name + ":" + keys);
        TmuxPane pane({c.program, "--terminal --paused --frames 1-"});
        ASSERT_TRUE(eventually([&] { return pane.shows_picture(); }));
        for (const std::string& key : c.keys) pane.tmux("send-keys " + key);
        pane.tmux("send-keys s");
        char saved[32];
        std::snprintf(saved, sizeof saved, "%s-%04d.png", c.name.c_str(), c.boundary);
        ASSERT_TRUE(eventually([&] { return fs::exists(pane.path(saved)); }, 20s)) << saved;
        pane.tmux("send-keys q");
        EXPECT_EQ(pane.wait_for_status(), 0);
        pane.expect_restored();
        const test_support::DecodedPng png = test_support::read_png(pane.path(saved));
        ASSERT_TRUE(png.indexed);
        EXPECT_EQ(png.pixels_per_unit, (std::array<uint32_t, 2>{6, 5}));
        const std::vector<std::string> golden = golden_lines(c.name);
        const std::string& line = golden[static_cast<std::size_t>(c.boundary - 1)];
        EXPECT_NE(line.find(" " + test_support::sha256_hex(png.pixels) + " "), std::string::npos)
            << "the saved indices are not boundary " << c.boundary << "'s";
    }
}

// Escape quits at once. The intro's text screen shows at the end (or with End, or --frames
// text) and stays until a key that is not a control, which then leaves what DOS leaves; s saves
// it. (Burn's end, a blank text screen, shows its last picture: KeysLeadToTheBoundaryTheySay.)
TEST(TerminalViewer, TheTextScreenAtTheEnd) {
    {
        TmuxPane pane({INTRO_PATH, "--terminal"});
        ASSERT_TRUE(eventually([&] { return pane.shows_picture(); }));
        pane.tmux("send-keys Escape");
        EXPECT_EQ(pane.wait_for_status(), 0);
        pane.expect_restored();
        EXPECT_EQ(pane.capture().find("Mosscrawl"), std::string::npos) << "the program never ended";
    }
    struct Case {
        const player::Demo* demo;
        std::string program;
        std::string arguments;
        std::vector<std::string> keys; // that lead to the text screen, as tmux names them
    };
    const Case cases[] = {
        {&player::intro_demo, INTRO_PATH, "--fps max --frames 600-610", {}},
        {&player::intro_demo, INTRO_PATH, "--paused --frames 1-", {"End"}},
        {&player::intro_demo, INTRO_PATH, "--frames text", {}},
    };
    const TextPainter painter(player::load_chosen_font(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.arguments);
        player::Playback playback(*c.demo);
        playback.run_to_end();
        const vga::Machine& machine = playback.machine();
        TmuxPane pane({c.program, "--terminal " + c.arguments});
        if (!c.keys.empty()) {
            ASSERT_TRUE(eventually([&] { return pane.shows_picture(); }));
            for (const std::string& key : c.keys) pane.tmux("send-keys " + key);
        }
        ASSERT_TRUE(eventually([&] {
            return !pane.shows_picture() &&
                   pane.capture().find("A Mosscrawl Production") != std::string::npos;
        }));
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(pane.status().has_value()) << "the end is held";
        expect_text_screen(pane, machine);
        EXPECT_EQ(pane.display("#{cursor_flag} #{alternate_on}"), "1 1");
        pane.tmux("send-keys s");
        const std::string saved = pane.path("intro-text.png");
        ASSERT_TRUE(eventually([&] { return fs::exists(saved); }, 20s));
        const test_support::DecodedPng png = test_support::read_png(saved);
        const player::IndexedImage expected = painter.paint(machine, true);
        EXPECT_EQ(png.width, expected.width);
        EXPECT_EQ(png.height, expected.height);
        EXPECT_EQ(png.pixels, expected.indices) << "not the text screen, exactly";
        EXPECT_EQ(png.pixels_per_unit, (std::array<uint32_t, 2>{27, 20}));
        if (!c.keys.empty()) {
            // Back from the end to the last boundary (black), and to the end again.
            const auto at_text = [&] { return pane.display("#{cursor_flag}") == "1"; };
            pane.tmux("send-keys Left");
            ASSERT_TRUE(eventually([&] {
                return !at_text() && pane.capture().find("Mosscrawl") == std::string::npos;
            }));
            pane.tmux("send-keys End");
            ASSERT_TRUE(eventually(at_text));
            expect_text_screen(pane, machine);
        }
        pane.tmux("send-keys x");
        EXPECT_EQ(pane.wait_for_status(), 0);
        pane.expect_restored();
        expect_text_screen(pane, machine);
    }
}

TEST(TerminalViewer, ResizeRefitsThePicture) {
    const int first = 200;
    const int last = 240;
    TmuxPane pane({INTRO_PATH, "--terminal --fps 2 --frames " + std::to_string(first) + "-" +
                                   std::to_string(last)});
    EXPECT_TRUE(shows_one_of(
        pane, expected_pictures(player::intro_demo, first, last, 160, 50, true, true), 160, 50));
    pane.tmux("resize-window -x 80 -y 24");
    EXPECT_TRUE(shows_one_of(
        pane, expected_pictures(player::intro_demo, first, last, 80, 24, true, true), 80, 24));
    pane.tmux("resize-window -x 1 -y 1"); // nothing fits: plays on, showing nothing
    pane.tmux("resize-window -x 120 -y 40");
    EXPECT_TRUE(shows_one_of(
        pane, expected_pictures(player::intro_demo, first, last, 120, 40, true, true), 120, 40));
    EXPECT_FALSE(pane.status().has_value());
    pane.tmux("send-keys C-c");
    EXPECT_EQ(pane.wait_for_status(), 130);
    pane.expect_restored();
}

TEST(TerminalViewer, ClosedTerminalEndsTheViewer) {
    TmuxPane pane({});
    ASSERT_TRUE(eventually([&] { return pane.shows_picture(); }));
    const pid_t pid = pane.program_pid();
    pane.tmux("kill-server");
    const auto gone = [&] {
        const auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        // A process that ended but was not yet reaped (state Z) is gone too.
        return !stat || stat->find(") Z ") != std::string::npos;
    };
    EXPECT_TRUE(eventually(gone, 20s));
}

TEST(TerminalViewer, RefusesTerminalsItCannotDrawOn) {
    struct Case {
        std::string name;
        PaneRun run;
        std::string message;
    };
    const Case cases[] = {
        {"TERM=dumb",
         {INTRO_PATH, "--terminal", 160, 50, "export TERM=dumb"},
         "intro: this terminal (TERM=dumb) cannot show colours or move the cursor; play in a "
         "window or use --export\n"},
        {"1 x 1",
         {INTRO_PATH, "--terminal", 1, 1, ""},
         "intro: the terminal (1 x 1 cells) is too small for the picture\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmuxPane pane(c.run);
        EXPECT_EQ(pane.wait_for_status(), 1);
        EXPECT_EQ(pane.file("stderr"), c.message);
        pane.expect_restored();
    }
}

TEST(TerminalViewer, RefusesOutputThatIsNoTerminal) {
    const auto result = test_support::run_child({INTRO_PATH, "--terminal"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_error, "intro: standard output is not a terminal; use --framehash "
                                     "or --export to get the frames\n");
}

} // namespace
