// The terminal viewer on a pseudo-terminal whose other end the test plays: terminals that answer
// its questions as xterm, kitty or others do, late or never, and what the viewer then draws.

#include "player/session/playback.h"
#include "player/terminal/sixel_encoder.h"
#include "tests/support/child_process.h"
#include "tests/support/pictures.h"
#include "tests/support/pixel_terminal.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using test_support::TerminalChild;
using Clock = std::chrono::steady_clock;

constexpr auto patience = 60s;   // for a start under the sanitizers on a loaded machine
constexpr auto deadline = 500ms; // the viewer's, for answers
constexpr std::string_view device_attributes_query = "\x1b[c";
constexpr std::string_view frame_start = "\x1b[?2026h";
constexpr std::string_view frame_end = "\x1b[?2026l";
constexpr std::string_view sixel_start = "\x1bP0;1;0q";
constexpr std::string_view kitty_start = "\x1b_Ga=T";
constexpr std::string_view kitty_delete = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
constexpr std::string_view leave_alternate_screen = "\x1b[?1049l";
constexpr std::string_view show_cursor = "\x1b[?25h";

// A terminal as the test plays it.
struct Terminal {
    std::string name;
    std::string answers;
    int columns = 120;
    int rows = 42;
    int pixel_width = 0;
    int pixel_height = 0;
};

// xterm 379 as a VT340 with 256 registers, 6 x 13 cells and its 2-pixel border.
const Terminal xterm_vt340{"xterm as a VT340",
                           "\x1bP>|XTerm(379)\x1b\\\x1b[?1;0;256S\x1b[?2;0;1000;1000S"
                           "\x1b[?63;1;2;4;6;9;15;16;22;28c",
                           120,
                           42,
                           724,
                           550};
const Terminal xterm_vt340_16{"xterm as a VT340 with 16 registers",
                              "\x1bP>|XTerm(379)\x1b\\\x1b[?1;0;16S\x1b[?2;0;1000;1000S"
                              "\x1b[?63;1;2;4;6;9;15;16;22;28c",
                              120,
                              42,
                              724,
                              550};
const Terminal kitty{"kitty", "\x1b_Gi=31;OK\x1b\\\x1bP>|kitty(0.26.5)\x1b\\\x1b[6;18;9t\x1b[?62;c",
                     110,     32,
                     990,     576};
const Terminal plain_xterm{
    "xterm", "\x1bP>|XTerm(379)\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", 120, 42, 724, 550};
const Terminal linux_console{"the Linux console", "\x1b[?6c", 80, 25};

enum class Drawing { none, blocks, sixel, kitty };

std::string name_of(Drawing drawing) {
    switch (drawing) {
    case Drawing::none:
        return "nothing";
    case Drawing::blocks:
        return "half blocks";
    case Drawing::sixel:
        return "sixel";
    case Drawing::kitty:
        return "kitty";
    }
    return "?";
}

// What a frame is drawn with, from its first bytes on.
Drawing drawing_of(std::string_view frame) {
    const auto end = frame.find(frame_end);
    const std::string_view body = frame.substr(0, end);
    if (body.find(sixel_start) != std::string_view::npos) return Drawing::sixel;
    if (body.find(kitty_start) != std::string_view::npos) return Drawing::kitty;
    if (body.find("\u2580") != std::string_view::npos ||
        body.find("\u2584") != std::string_view::npos || body.find("48;") != std::string_view::npos)
        return Drawing::blocks;
    return Drawing::none;
}

struct Played {
    std::string output;
    std::size_t questions_end = std::string::npos; // where the viewer's questions end
    std::size_t first_frame = std::string::npos;
    Clock::duration asked_to_frame{}; // from the questions read to the first frame read
    int status = -1;
    std::string standard_error;
};

// Plays `arguments` on the terminal, which answers `after` the questions arrive, or never.
Played play(const Terminal& terminal, const std::vector<std::string>& arguments,
            std::optional<Clock::duration> after, std::vector<std::string> environment = {}) {
    std::vector<std::string> argv{INTRO_PATH, "--terminal", "--exit-at-end"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    environment.insert(environment.end(), {"TERM=xterm-256color", "COLORTERM=truecolor"});
    TerminalChild child(argv, {.columns = terminal.columns,
                               .rows = terminal.rows,
                               .pixel_width = terminal.pixel_width,
                               .pixel_height = terminal.pixel_height,
                               .environment = environment,
                               .unset_environment = {"TMUX", "STY"}});
    Played played;
    const auto asked = [&](const std::string& output) {
        return output.find(device_attributes_query) != std::string::npos ||
               output.find(frame_start) != std::string::npos;
    };
    EXPECT_TRUE(child.read_until(asked, patience)) << "neither a question nor a picture came";
    const auto asked_at = Clock::now();
    const std::size_t query = child.output().find(device_attributes_query);
    if (query != std::string::npos) played.questions_end = query + device_attributes_query.size();
    const std::size_t from = query == std::string::npos ? 0 : played.questions_end;
    const auto framed = [&](const std::string& output) {
        return output.find(frame_start, from) != std::string::npos;
    };
    std::optional<Clock::time_point> framed_at;
    if (after) {
        const auto answer_at = asked_at + *after;
        if (child.read_until(framed, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         answer_at - Clock::now())))
            framed_at = Clock::now();
        std::this_thread::sleep_until(answer_at);
        child.type(terminal.answers);
    }
    if (!framed_at && child.read_until(framed, patience)) framed_at = Clock::now();
    played.first_frame = child.output().find(frame_start, from);
    played.asked_to_frame = framed_at.value_or(Clock::now()) - asked_at;
    const test_support::ChildResult result = child.wait(120'000);
    played.output = result.standard_output;
    played.status = result.exit_status;
    played.standard_error = result.standard_error;
    return played;
}

Drawing first_drawing(const Played& played) {
    if (played.first_frame == std::string::npos) return Drawing::none;
    return drawing_of(std::string_view(played.output).substr(played.first_frame));
}

// The pixels of the first frame, read back.
pixel_terminal::PixelScreen screen_of(const Played& played, const Terminal& terminal,
                                      player::Size cell) {
    pixel_terminal::PixelScreen screen(terminal.columns, terminal.rows, cell);
    const std::size_t end = played.output.find(frame_end, played.first_frame);
    screen.feed(
        std::string_view(played.output).substr(played.first_frame, end - played.first_frame));
    return screen;
}

player::RgbImage boundary_picture(int boundary, bool sixel_colours) {
    player::Playback playback(player::intro_demo);
    playback.seek(boundary);
    const player::IndexedPicture picture = player::graphics_picture(playback.machine());
    if (!sixel_colours) return test_support::rgb_of(picture);
    return test_support::rgb_through(picture, [](uint8_t intensity) {
        return pixel_terminal::xterm_sixel_level(player::sixel_percent(intensity));
    });
}

TEST(TerminalDetection, DrawsWithWhatTheTerminalOffers) {
    struct Case {
        const Terminal* terminal = nullptr;
        Drawing expected = Drawing::none;
        player::Size cell;
    };
    const Case cases[] = {
        {&xterm_vt340, Drawing::sixel, {6, 13}}, {&kitty, Drawing::kitty, {9, 18}},
        {&xterm_vt340_16, Drawing::blocks, {}},  {&plain_xterm, Drawing::blocks, {}},
        {&linux_console, Drawing::blocks, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal->name);
        const Played played =
            play(*c.terminal, {"--frames", "200", "--fps", "max", "--stats"}, 0ms);
        EXPECT_EQ(name_of(first_drawing(played)), name_of(c.expected));
        EXPECT_EQ(played.status, 0) << played.standard_error;
        EXPECT_TRUE(played.standard_error.starts_with("intro: 979 boundaries computed, 1 shown"))
            << played.standard_error;
        EXPECT_TRUE(played.output.ends_with(show_cursor));
        const std::size_t left = played.output.rfind(leave_alternate_screen);
        ASSERT_NE(left, std::string::npos);
        EXPECT_NE(played.output.find("I like it!", left), std::string::npos)
            << "the text screen DOS leaves";
        if (c.expected == Drawing::sixel || c.expected == Drawing::kitty) {
            const auto screen = screen_of(played, *c.terminal, c.cell);
            EXPECT_TRUE(test_support::find_exactly(
                screen.pixels(), test_support::at_whole_multiple(
                                     boundary_picture(200, c.expected == Drawing::sixel), true, 2)))
                << "boundary 200 at 640 x 480, every pixel";
        }
        if (c.expected == Drawing::kitty) {
            EXPECT_NE(played.output.find(kitty_delete, left - kitty_delete.size() - 64),
                      std::string::npos)
                << "the image deleted before leaving";
        }
    }
}

TEST(TerminalDetection, ASilentOrLateTerminalCostsOnlyTheDeadline) {
    struct Case {
        std::string name;
        std::optional<Clock::duration> answer_after;
        Drawing then; // once the late answer is in
    };
    const Case cases[] = {{"never answers", std::nullopt, Drawing::blocks},
                          {"answers after 3 s", 3s, Drawing::sixel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Played played =
            play(xterm_vt340, {"--frames", "200-220", "--fps", "4"}, c.answer_after);
        EXPECT_EQ(name_of(first_drawing(played)), name_of(Drawing::blocks));
        // Half the deadline: the test may read the questions a little after they were written.
        EXPECT_GE(played.asked_to_frame, deadline / 2) << "the viewer did not wait for answers";
        EXPECT_LT(played.asked_to_frame, 3s) << "the viewer waited past its deadline";
        // The last frame: half blocks from a terminal that never answers, sixel once the late
        // answer is in.
        const std::size_t last = played.output.rfind(frame_start);
        EXPECT_EQ(name_of(drawing_of(std::string_view(played.output).substr(last))),
                  name_of(c.then));
        EXPECT_EQ(played.status, 0) << played.standard_error;
        EXPECT_TRUE(played.output.ends_with(show_cursor));
    }
}

TEST(TerminalDetection, InsideTmuxOrScreenNothingIsAsked) {
    const std::vector<std::vector<std::string>> environments = {{"TMUX=/tmp/tmux-0/default,1,0"},
                                                                {"STY=1.pts-0.host"}};
    for (const auto& environment : environments) {
        SCOPED_TRACE(environment[0]);
        const Played played =
            play(kitty, {"--frames", "200", "--fps", "max"}, std::nullopt, environment);
        EXPECT_EQ(played.questions_end, std::string::npos) << "the terminal was asked";
        EXPECT_EQ(name_of(first_drawing(played)), name_of(Drawing::blocks));
        EXPECT_EQ(played.status, 0) << played.standard_error;
    }
}

TEST(TerminalDetection, GraphicsByName) {
    {
        SCOPED_TRACE("--graphics kitty on a terminal that never answers, by its reported size");
        const Played played =
            play(kitty, {"--graphics", "kitty", "--frames", "200", "--fps", "max"}, std::nullopt);
        EXPECT_EQ(name_of(first_drawing(played)), name_of(Drawing::kitty));
        EXPECT_EQ(played.status, 0) << played.standard_error;
    }
    {
        SCOPED_TRACE("--graphics sixel inside tmux, which is asked then");
        const Played played =
            play(xterm_vt340, {"--graphics", "sixel", "--frames", "200", "--fps", "max"}, 0ms,
                 {"TMUX=/tmp/tmux-0/default,1,0"});
        EXPECT_NE(played.questions_end, std::string::npos);
        EXPECT_EQ(name_of(first_drawing(played)), name_of(Drawing::sixel));
    }
    {
        SCOPED_TRACE("--graphics blocks on kitty");
        const Played played =
            play(kitty, {"--graphics", "blocks", "--frames", "200", "--fps", "max"}, std::nullopt);
        EXPECT_EQ(played.questions_end, std::string::npos);
        EXPECT_EQ(name_of(first_drawing(played)), name_of(Drawing::blocks));
    }
    {
        SCOPED_TRACE("--graphics sixel where the terminal has 16 registers");
        const Played played = play(xterm_vt340_16, {"--graphics", "sixel", "--frames", "200"}, 0ms);
        EXPECT_EQ(played.status, 1);
        EXPECT_EQ(played.standard_error,
                  "intro: this terminal has 16 sixel colour registers; the picture needs 256\n");
        EXPECT_EQ(played.first_frame, std::string::npos);
        EXPECT_TRUE(played.output.ends_with(show_cursor));
    }
    {
        SCOPED_TRACE("--graphics kitty where the cell size is not known");
        const Played played =
            play(linux_console, {"--graphics", "kitty", "--frames", "200"}, std::nullopt);
        EXPECT_EQ(played.status, 1);
        EXPECT_EQ(played.standard_error,
                  "intro: this terminal does not tell the size of its character cells in pixels, "
                  "which --graphics kitty needs\n");
    }
}

// Resized, then stopped with Ctrl+C: the picture refitted, then the terminal restored.
TEST(TerminalDetection, RefitsOnResizeAndRestoresOnCtrlC) {
    struct Case {
        const Terminal* terminal = nullptr;
        std::string start;
        std::string leaving; // what comes after the last picture
    };
    const Case cases[] = {{&kitty, std::string(kitty_start), std::string(kitty_delete)},
                          {&xterm_vt340, std::string(sixel_start), "\x1b\\"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal->name);
        TerminalChild child({INTRO_PATH, "--terminal", "--frames", "200-979", "--fps", "5"},
                            {.columns = c.terminal->columns,
                             .rows = c.terminal->rows,
                             .pixel_width = c.terminal->pixel_width,
                             .pixel_height = c.terminal->pixel_height,
                             .environment = {"TERM=xterm-256color"},
                             .unset_environment = {"TMUX", "STY"}});
        const auto contains = [](std::string_view part, int times = 1) {
            return [part, times](const std::string& output) {
                int found = 0;
                for (auto at = output.find(part); at != std::string::npos;
                     at = output.find(part, at + 1))
                    ++found;
                return found >= times;
            };
        };
        ASSERT_TRUE(child.read_until(contains(device_attributes_query), patience));
        child.type(c.terminal->answers);
        ASSERT_TRUE(child.read_until(contains(c.start), patience));
        const std::size_t before = child.output().size();
        child.resize(60, 20, 60 * 9, 20 * 18);
        ASSERT_TRUE(child.read_until(
            [&](const std::string& output) {
                return output.find("\x1b[2J", before) != std::string::npos &&
                       output.find(c.start, output.find("\x1b[2J", before)) != std::string::npos;
            },
            patience))
            << "no refit after the resize";
        child.type("\x03");
        const test_support::ChildResult result = child.wait(60'000);
        EXPECT_EQ(result.exit_status, 130);
        const std::size_t last = result.standard_output.rfind(c.start);
        const std::size_t leaving = result.standard_output.find(c.leaving, last);
        EXPECT_NE(leaving, std::string::npos);
        EXPECT_NE(result.standard_output.find(leave_alternate_screen, leaving), std::string::npos);
        EXPECT_TRUE(result.standard_output.ends_with(show_cursor));
    }
}

} // namespace
