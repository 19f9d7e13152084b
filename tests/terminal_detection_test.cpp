// The terminal viewer on a pseudo-terminal whose other end the test plays: terminals that answer
// its questions as xterm, kitty or others do, late or never, and what the viewer then draws.

#include "player/session/playback.h"
#include "player/terminal/sixel_encoder.h"
#include "tests/support/answering_terminal.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/pixel_terminal.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace std::chrono_literals;
using test_support::AnsweringTerminal;
using test_support::TerminalPersona;
using Clock = std::chrono::steady_clock;
namespace question = test_support::question;

constexpr auto patience = 60s;   // for a start under the sanitizers on a loaded machine
constexpr auto deadline = 500ms; // the viewer's, for answers
// The tests take synchronized update, private mode 2026, as the bracket around a frame: they look
// for the start to find a frame and cut it off at the end.
constexpr std::string_view frame_start = "\x1b[?2026h";
constexpr std::string_view frame_end = "\x1b[?2026l";
constexpr std::string_view sixel_start = "\x1bP0;1;0q";
// Stops right after a=T, so it matches a command that sends and shows an image whatever keys
// follow. The delete command below has a=d and does not match.
constexpr std::string_view kitty_start = "\x1b_Ga=T";
constexpr std::string_view kitty_delete = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
constexpr std::string_view leave_alternate_screen = "\x1b[?1049l";
constexpr std::string_view show_cursor = "\x1b[?25h";

// What a frame turned out to be drawn with, judged from its bytes. The value none stands both for
// a run without a frame and for a frame with no known mark.
enum class Drawing { none, blocks, sixel, kitty };

// Gives words to compare, so that a failed EXPECT_EQ prints "sixel" and not a bare enum value.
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
    // Without an end mark find gives npos, and substr then keeps all the rest, so a frame that was
    // cut short is still judged by what did arrive.
    const auto end = frame.find(frame_end);
    const std::string_view body = frame.substr(0, end);
    // Images are looked for before half blocks because the last test is loose: a sixel palette
    // entry for register 48 reads "#48;2;..." and would match "48;" as well.
    if (body.find(sixel_start) != std::string_view::npos) return Drawing::sixel;
    if (body.find(kitty_start) != std::string_view::npos) return Drawing::kitty;
    // A background colour counts on its own, since a cell whose halves are alike can be drawn as a
    // space, without any block glyph.
    if (body.find("\u2580") != std::string_view::npos ||
        body.find("\u2584") != std::string_view::npos || body.find("48;") != std::string_view::npos)
        return Drawing::blocks;
    return Drawing::none;
}

// The search goes on one byte after each hit, so overlapping hits would count too. The frame marks
// it is used for begin with an escape byte and hold no second one, so they cannot overlap.
int count_of(std::string_view text, std::string_view part) {
    int found = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// What one run of the viewer left behind. first_frame is an offset into output, npos when no frame
// came, and status stays -1 until the exit status is copied in.
struct Played {
    std::string output;
    std::vector<std::string_view> questions;
    std::size_t first_frame = std::string::npos;
    Clock::duration asked_to_frame{}; // from the first question read to the first frame read
    int status = -1;
    std::string standard_error;
};

// Plays `arguments` on the terminal, which answers each question `delay` after it, or never.
Played play(const TerminalPersona& terminal, const std::vector<std::string>& arguments,
            std::optional<std::chrono::milliseconds> delay,
            std::vector<std::string> environment = {}) {
    // The case's own arguments follow the fixed ones. The text screen test below builds its
    // command line without --exit-at-end, and there a key has to be typed before the viewer ends.
    std::vector<std::string> argv{INTRO_PATH, "--terminal", "--exit-at-end"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    AnsweringTerminal child(
        terminal, argv,
        {.delay = delay, .environment = std::move(environment), .working_directory = {}});
    Played played;
    // Until a question or a picture comes, or the viewer has ended.
    child.read_until(
        [&](const std::string&) {
            // The frame mark has to end this wait too, because a viewer that asks nothing leaves
            // the list of questions empty.
            return !child.questions().empty() ||
                   child.output().find(frame_start) != std::string::npos;
        },
        patience);
    const auto asked_at = Clock::now();
    const auto framed = [&](const std::string& output) {
        return output.find(frame_start) != std::string::npos;
    };
    // The result is not looked at. If no frame comes, asked_to_frame holds the time until the wait
    // ended, and the search below leaves first_frame at npos, which the refusal cases expect.
    child.read_until(framed, patience);
    played.asked_to_frame = Clock::now() - asked_at;
    const test_support::ChildResult result = child.wait(120'000);
    played.output = result.standard_output;
    played.first_frame = played.output.find(frame_start);
    played.questions = child.questions();
    played.status = result.exit_status;
    played.standard_error = result.standard_error;
    return played;
}

// The npos check has to come first: substr throws when asked to start beyond the end of the text.
Drawing first_drawing(const Played& played) {
    if (played.first_frame == std::string::npos) return Drawing::none;
    return drawing_of(std::string_view(played.output).substr(played.first_frame));
}

// The pixels of the first frame, read back.
pixel_terminal::PixelScreen screen_of(const Played& played, const TerminalPersona& terminal,
                                      player::Size cell) {
    // Needs a run that drew a frame, since substr throws for first_frame at npos. The cell size in
    // pixels must be the terminal's own, because it fixes how many pixels the model screen has.
    // The end mark itself is not fed.
    pixel_terminal::PixelScreen screen(terminal.columns, terminal.rows, cell);
    const std::size_t end = played.output.find(frame_end, played.first_frame);
    screen.feed(
        std::string_view(played.output).substr(played.first_frame, end - played.first_frame));
    return screen;
}

// The picture expected at a boundary, computed without a terminal by moving a fresh Playback
// there. With sixel_colours each intensity is turned into sixel's percent and back into the level
// xterm makes of it, so the rounding on that way is part of the expectation and the comparison can
// stay exact.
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
        TerminalPersona terminal;
        Drawing expected = Drawing::none;
        // The character cell in pixels. The half-block cases leave it at its default, because it
        // is read for sixel and kitty alone.
        player::Size cell;
    };
    const Case cases[] = {
        {test_support::xterm_vt340(), Drawing::sixel, {6, 13}},
        {test_support::kitty(), Drawing::kitty, {9, 18}},
        {test_support::xterm_vt340_16(), Drawing::blocks, {}},
        {test_support::plain_xterm(), Drawing::blocks, {}},
        {test_support::linux_console(), Drawing::blocks, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal.name);
        const Played played = play(c.terminal, {"--frames", "200", "--fps", "max", "--stats"}, 0ms);
        EXPECT_EQ(name_of(first_drawing(played)), name_of(c.expected));
        // The replies come without delay, so a first frame that takes the whole 500 ms means the
        // viewer sat out its deadline instead of going on once it had them.
        EXPECT_LT(played.asked_to_frame, deadline) << "the answers were not all taken";
        EXPECT_EQ(played.status, 0) << played.standard_error;
        // --frames limits what is shown, not what is computed: a single boundary is drawn, yet the
        // report must count all 979.
        EXPECT_TRUE(played.standard_error.starts_with("intro: 979 boundaries computed, 1 shown"))
            << played.standard_error;
        // Once the terminal is known, it is asked only what it answers (kitty from the first:
        // it logs every question it does not know), and a synchronized update is ended once.
        bool known = c.terminal.name == "kitty";
        for (const std::string_view asked : played.questions) {
            EXPECT_TRUE(!known ||
                        std::any_of(c.terminal.replies.begin(), c.terminal.replies.end(),
                                    [&](const auto& reply) { return reply.first == asked; }))
                << testing::PrintToString(std::string(asked)) << " asked";
            // Updated after the check, so the device attributes question is itself still exempt.
            // Whatever is asked after it must have a reply in the persona.
            known = known || asked == question::device_attributes;
        }
        EXPECT_EQ(count_of(played.output, frame_start), count_of(played.output, frame_end));
        EXPECT_TRUE(played.output.ends_with(show_cursor));
        // The text is looked for after the last switch back from the alternate screen, because
        // anything written before the switch would disappear with that screen.
        const std::size_t left = played.output.rfind(leave_alternate_screen);
        ASSERT_NE(left, std::string::npos);
        EXPECT_NE(played.output.find("I like it!", left), std::string::npos)
            << "the text screen DOS leaves";
        if (c.expected == Drawing::sixel || c.expected == Drawing::kitty) {
            const auto screen = screen_of(played, c.terminal, c.cell);
            // Sixel is compared in the colours that survive its percent scale, kitty in the
            // picture's own RGB values.
            EXPECT_TRUE(test_support::find_exactly(
                screen.pixels(), test_support::at_whole_multiple(
                                     boundary_picture(200, c.expected == Drawing::sixel), true, 2)))
                << "boundary 200 at 640 x 480, every pixel";
        }
        if (c.expected == Drawing::kitty) {
            // Starts 84 bytes before the switch, 20 for the command itself and 64 to spare, so
            // that a delete from much earlier in the run does not count.
            EXPECT_NE(played.output.find(kitty_delete, left - kitty_delete.size() - 64),
                      std::string::npos)
                << "the image deleted before leaving";
        }
    }
}

// Without COLORTERM (inside tmux, over ssh) the terminal is asked whether it keeps 24-bit colour.
TEST(TerminalDetection, TrueColourWhereTheTerminalKeepsIt) {
    struct Case {
        TerminalPersona terminal;
        std::vector<std::string> environment;
        std::string colour; // of the half blocks
    };
    // "48;2;" opens a 24-bit background colour and "48;5;" one from the 256-colour palette. The
    // second case replaces a single reply: asked for the colour in force, the terminal names
    // palette entry 16, so it did not keep 24 bits and the viewer must use the palette.
    const Case cases[] = {
        {test_support::plain_xterm(), {}, "48;2;"},
        {test_support::plain_xterm().answering(question::true_colour, "\x1bP1$r0;48;5;16m\x1b\\"),
         {},
         "48;5;"},
        {test_support::linux_console(), {}, "48;5;"},
        {test_support::tmux(), {"TMUX=/tmp/tmux-0/default,1,0"}, "48;2;"},
        {test_support::tmux(), {"TERM=screen-256color"}, "48;2;"}, // its name tells
    };
    for (const Case& c : cases) {
        // The two tmux cases share a persona, so the first environment entry is added to tell them
        // apart in a failure.
        SCOPED_TRACE(c.terminal.name + (c.environment.empty() ? "" : ", " + c.environment[0]));
        std::vector<std::string> environment = c.environment;
        // Goes into each case, also those with entries of their own, so that the viewer has to
        // find out from the terminal and not from this variable.
        environment.emplace_back("COLORTERM=");
        const Played played =
            play(c.terminal, {"--graphics", "blocks", "--frames", "200", "--fps", "max"}, 0ms,
                 environment);
        EXPECT_EQ(played.status, 0) << played.standard_error;
        ASSERT_NE(played.first_frame, std::string::npos);
        // Searching from the first frame keeps colours that were sent while asking out of the
        // result.
        EXPECT_NE(played.output.find(c.colour, played.first_frame), std::string::npos);
    }
}

TEST(TerminalDetection, ASilentOrLateTerminalCostsOnlyTheDeadline) {
    struct Case {
        std::string name;
        std::optional<std::chrono::milliseconds> delay;
        Drawing then; // once the late answers are in
    };
    const Case cases[] = {{"never answers", std::nullopt, Drawing::blocks},
                          {"answers each question after 2 s", 2s, Drawing::sixel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 31 boundaries at 4 a second last almost 8 s, so replies that come 2 s late still arrive
        // in the middle of the run and leave time for the viewer to change its way of drawing.
        const Played played =
            play(test_support::xterm_vt340(), {"--frames", "200-230", "--fps", "4"}, c.delay);
        EXPECT_EQ(name_of(first_drawing(played)), name_of(Drawing::blocks));
        // Half the deadline: the test may read the questions a little after they were written.
        EXPECT_GE(played.asked_to_frame, deadline / 2) << "the viewer did not wait for answers";
        // The bound is the moment the late replies begin, not the 500 ms deadline, which leaves a
        // slow machine 1.5 s to spare. A first frame after it could have been drawn with the
        // replies in hand.
        EXPECT_LT(played.asked_to_frame, 2s) << "the viewer waited past its deadline";
        // The last frame: half blocks from a terminal that never answers, sixel once the late
        // answers are in.
        const std::size_t last = played.output.rfind(frame_start);
        EXPECT_EQ(name_of(drawing_of(std::string_view(played.output).substr(last))),
                  name_of(c.then));
        EXPECT_EQ(played.status, 0) << played.standard_error;
        EXPECT_TRUE(played.output.ends_with(show_cursor));
    }
}

TEST(TerminalDetection, InsideTmuxOrScreenNoPicturesInPixels) {
    // tmux sets TMUX and GNU screen sets STY for the programs inside them, so one entry is enough
    // to pass for either. The persona goes on answering as kitty, which without the entry leads to
    // kitty images.
    const std::vector<std::vector<std::string>> environments = {{"TMUX=/tmp/tmux-0/default,1,0"},
                                                                {"STY=1.pts-0.host"}};
    for (const auto& environment : environments) {
        SCOPED_TRACE(environment[0]);
        const Played played =
            play(test_support::kitty(), {"--frames", "200", "--fps", "max"}, 0ms, environment);
        EXPECT_EQ(
            std::count(played.questions.begin(), played.questions.end(), question::kitty_graphics),
            0)
            << "kitty's query is passed on by neither";
        EXPECT_EQ(name_of(first_drawing(played)), name_of(Drawing::blocks));
        EXPECT_EQ(played.status, 0) << played.standard_error;
    }
}

TEST(TerminalDetection, GraphicsByName) {
    {
        SCOPED_TRACE("--graphics kitty on a terminal that never answers, by its reported size");
        // No reply ever comes here, so the name on the command line must be enough to get images,
        // where detection would have to settle for half blocks.
        const Played played =
            play(test_support::kitty(), {"--graphics", "kitty", "--frames", "200", "--fps", "max"},
                 std::nullopt);
        EXPECT_EQ(name_of(first_drawing(played)), name_of(Drawing::kitty));
        EXPECT_EQ(played.status, 0) << played.standard_error;
    }
    {
        SCOPED_TRACE("--graphics blocks on kitty");
        const Played played =
            play(test_support::kitty(), {"--graphics", "blocks", "--frames", "200", "--fps", "max"},
                 std::nullopt);
        // With the way of drawing given, nothing is left to ask. The true colour test passes the
        // same option, but there the colour depth is still open.
        EXPECT_TRUE(played.questions.empty());
        EXPECT_EQ(name_of(first_drawing(played)), name_of(Drawing::blocks));
    }
    {
        SCOPED_TRACE("--graphics sixel inside a tmux that takes sixel");
        // Only the name is replaced. The other replies stay those of a terminal with sixel, which
        // makes this a tmux that takes such images, unlike the tmux persona among the refusals
        // below.
        TerminalPersona tmux_with_sixel =
            test_support::xterm_vt340().answering(question::name, "\x1bP>|tmux 3.4\x1b\\");
        const Played played =
            play(tmux_with_sixel, {"--graphics", "sixel", "--frames", "200", "--fps", "max"}, 0ms,
                 {"TMUX=/tmp/tmux-0/default,1,0"});
        EXPECT_EQ(name_of(first_drawing(played)), name_of(Drawing::sixel));
    }
    // A way of drawing asked for by name is not quietly swapped for another in these cases: the
    // viewer must end with status 1 and write exactly this message, line end included, to standard
    // error.
    struct Refusal {
        std::string name;
        TerminalPersona terminal;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string message;
    };
    const Refusal refusals[] = {
        {"sixel where the terminal has 16 registers",
         test_support::xterm_vt340_16(),
         {"--graphics", "sixel"},
         {},
         "intro: this terminal has 16 sixel colour registers; the picture needs 256\n"},
        {"kitty where the cell size is not known",
         test_support::linux_console(),
         {"--graphics", "kitty"},
         {},
         "intro: this terminal does not tell the size of its character cells in pixels, which "
         "--graphics kitty needs\n"},
        {"sixel inside tmux without it",
         test_support::tmux(),
         {"--graphics", "sixel"},
         {"TMUX=/tmp/tmux-0/default,1,0"},
         "intro: tmux does not take sixel images here (its device attributes list no sixel "
         "graphics); play outside it, or without --graphics sixel\n"},
        {"kitty inside screen",
         test_support::kitty(),
         {"--graphics", "kitty"},
         {"STY=1.pts-0.host"},
         "intro: kitty's images do not pass through screen to the terminal; play outside it, or "
         "without --graphics kitty\n"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--frames", "200"});
        const Played played = play(c.terminal, arguments, 0ms, c.environment);
        EXPECT_EQ(played.status, 1);
        EXPECT_EQ(played.standard_error, c.message);
        EXPECT_EQ(played.first_frame, std::string::npos);
        // Refusing does not free the viewer from giving the cursor back.
        EXPECT_TRUE(played.output.ends_with(show_cursor));
    }
}

// At the end every way of drawing gives way to the text screen as DOS left it, the cursor shown
// at row 12, until a key that is not a control; s saves it.
TEST(TerminalDetection, TheTextScreenInEveryMode) {
    struct Case {
        TerminalPersona terminal;
        std::string picture_left; // what takes the picture away first
    };
    // Clearing the screen is what the sixel and half-block cases look for. Kitty keeps images
    // apart from the text cells, so there the delete command is wanted.
    const Case cases[] = {
        {test_support::xterm_vt340(), "\x1b[2J"},
        {test_support::kitty(), std::string(kitty_delete)},
        {test_support::linux_console(), "\x1b[2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal.name);
        // The viewer runs in this folder, so the file found later must be the one this run saved.
        // It is declared before the child and therefore destroyed after it.
        const test_support::TemporaryFolder folder;
        AnsweringTerminal child(
            c.terminal, {INTRO_PATH, "--terminal", "--frames", "200"},
            {.delay = 0ms, .environment = {}, .working_directory = folder.path.string()});
        // The searches are nested to demand an order: the end of the frame, then the last words of
        // the text, then the cursor placed and shown. A missing step gives npos, from which the
        // next search finds nothing. Escapes count rows from 1, so 13 here is row 12.
        const auto credits_after_frame = [](const std::string& output) {
            const std::size_t frame = output.find(frame_end);
            return frame != std::string::npos &&
                   output.find("\x1b[13;1H\x1b[?25h", output.find("cya!", frame)) !=
                       std::string::npos;
        };
        ASSERT_TRUE(child.read_until(credits_after_frame, patience));
        const std::string& output = child.output();
        const std::size_t credits = output.find("A Mosscrawl Production", output.find(frame_end));
        EXPECT_NE(output.rfind(c.picture_left, credits), std::string::npos);
        // The text must still be on the alternate screen at this point, waiting for a key.
        EXPECT_EQ(output.find(leave_alternate_screen), std::string::npos) << "not held";
        child.type("s");
        EXPECT_TRUE(child.read_until(
            [&](const std::string&) { return std::filesystem::exists(folder / "intro-text.png"); },
            patience));
        // Typed only after the wait for the file, so that the key that ends the viewer does not
        // overtake the saving.
        child.type("x");
        const test_support::ChildResult result = child.wait(60'000);
        EXPECT_EQ(result.exit_status, 0) << result.standard_error;
        const std::size_t left = result.standard_output.rfind(leave_alternate_screen);
        ASSERT_NE(left, std::string::npos);
        EXPECT_NE(result.standard_output.find("I like it!", left), std::string::npos);
        EXPECT_TRUE(result.standard_output.ends_with("\x1b[13;1H\x1b[?25h"));
    }
}

// Resized, then stopped with Ctrl+C: the picture refitted, then the terminal restored.
TEST(TerminalDetection, RefitsOnResizeAndRestoresOnCtrlC) {
    struct Case {
        TerminalPersona terminal;
        std::string start;
        std::string leaving; // what comes after the last picture
    };
    // Sixel has no delete command, so that case looks for the string terminator instead: the last
    // image must be closed even when Ctrl+C comes in the middle of it, or the terminal would take
    // the escapes that restore it for image data.
    const Case cases[] = {
        {test_support::kitty(), std::string(kitty_start), std::string(kitty_delete)},
        {test_support::xterm_vt340(), std::string(sixel_start), "\x1b\\"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal.name);
        // 780 boundaries at 5 a second would last 156 s, so the run is still drawing when it is
        // resized and then stopped.
        AnsweringTerminal child(c.terminal,
                                {INTRO_PATH, "--terminal", "--frames", "200-979", "--fps", "5"});
        const auto contains = [](std::string_view part) {
            // Holds a view and not a copy, so the text behind it must outlive the predicate. The
            // case's own string does.
            return [part](const std::string& output) {
                return output.find(part) != std::string::npos;
            };
        };
        ASSERT_TRUE(child.read_until(contains(c.start), patience));
        // Marks where the output stood before the resize, so that the clearing and the picture
        // that already came cannot pass for the refit.
        const std::size_t before = child.output().size();
        // The size in pixels has to agree with the size in cells: 60 columns of 9 and 20 rows of
        // 18 make 540 x 360. The xterm case thereby gets a new cell size too.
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
        // 128 + 2, the shell's convention for a program ended by SIGINT.
        EXPECT_EQ(result.exit_status, 130);
        const std::size_t last = result.standard_output.rfind(c.start);
        // Each search starts where the last one ended, which checks the order: last picture, its
        // end or removal, then the switch back from the alternate screen.
        const std::size_t leaving = result.standard_output.find(c.leaving, last);
        EXPECT_NE(leaving, std::string::npos);
        EXPECT_NE(result.standard_output.find(leave_alternate_screen, leaving), std::string::npos);
        EXPECT_TRUE(result.standard_output.ends_with(show_cursor));
    }
}

} // namespace
