// The command line under faults: every refusal is one line on stderr with exit status 2, and
// output that cannot be written is reported with exit status 1 instead of passing as success.
#include "tests/support/answering_terminal.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::run_child;
using test_support::StandardOutput;

struct UsageCase {
    std::string program_path;
    std::vector<std::string> arguments;
    // Without the closing " (try --help)" and newline, which the loop adds to every row.
    std::string message;
};

// Runs the real programs as child processes, so parsing, the message and the exit status are
// checked together as a shell would see them.
TEST(CommandLineFaults, RefusedWithOneLineAndStatusTwo) {
    const std::string intro = INTRO_PATH;
    const std::string burn = BURN_PATH;
    // Numeric options are tried just outside their range, such as 0 and 1001 for --fps, which
    // takes 1 to 1000. The same --frames 1-99999 goes to both programs because the limit in the
    // message is each program's own: 979 boundaries for intro, 1100 for burn. Times are turned
    // into boundaries before the order is checked, so 0:10-5s is refused as a decreasing range.
    // The rows with two options settle which of them is named in the message.
    const std::vector<UsageCase> cases = {
        {intro, {"--bogus"}, "intro: unknown option '--bogus'"},
        {intro, {"stray"}, "intro: unexpected argument 'stray'"},
        {intro, {"--fps"}, "intro: --fps needs a value"},
        {intro, {"--frames"}, "intro: --frames needs a value"},
        {intro, {"--export"}, "intro: --export needs a value"},
        {intro, {"--fps", "0"}, "intro: --fps: expected 1 to 1000 or max, got '0'"},
        {intro, {"--fps", "1001"}, "intro: --fps: expected 1 to 1000 or max, got '1001'"},
        {intro, {"--fps=-5"}, "intro: --fps: expected 1 to 1000 or max, got '-5'"},
        {intro,
         {"--size", "0x0", "--export", "x.gif"},
         "intro: --size: expected WxH with each side 1 to 16384, 1080p, 1440p or 4k, got '0x0'"},
        {intro,
         {"--size", "640", "--export", "x.gif"},
         "intro: --size: expected WxH with each side 1 to 16384, 1080p, 1440p or 4k, got '640'"},
        {intro,
         {"--size", "720p", "--export", "x.mp4"},
         "intro: --size: expected WxH with each side 1 to 16384, 1080p, 1440p or 4k, got '720p'"},
        {intro,
         {"--frames", "10-5"},
         "intro: --frames: '10-5' is not within 1-979 in increasing order"},
        {intro,
         {"--frames", "1-99999"},
         "intro: --frames: '1-99999' is not within 1-979 in increasing order"},
        {burn,
         {"--frames", "1-99999"},
         "burn: --frames: '1-99999' is not within 1-1100 in increasing order"},
        {intro, {"--frames", "0"}, "intro: --frames: '0' is not within 1-979 in increasing order"},
        {intro,
         {"--frames", "a-b"},
         "intro: --frames: expected A-B, N, A- or text, boundaries or times (0:05, 5s), got "
         "'a-b'"},
        {intro,
         {"--frames", "0:5"},
         "intro: --frames: expected A-B, N, A- or text, boundaries or times (0:05, 5s), got "
         "'0:5'"},
        {intro,
         {"--frames", "0:14-"},
         "intro: --frames: '0:14-' starts past the end of the run, 0:14.0"},
        {intro,
         {"--frames", "0:10-5s"},
         "intro: --frames: '0:10-5s' is not within 1-979 in increasing order"},
        {burn,
         {"--frames", "text"},
         "burn: burn leaves no text screen; --frames text selects nothing"},
        {burn,
         {"--frames", "text", "--terminal"},
         "burn: burn leaves no text screen; --frames text selects nothing"},
        {intro,
         {"--terminal", "--export", "x.gif"},
         "intro: --terminal has no effect with --export"},
        {intro, {"--window", "--terminal"}, "intro: --window and --terminal exclude each other"},
        {intro,
         {"--framehash", "--export", "x"},
         "intro: choose one of --framehash, --verify, --benchmark and --export"},
        {burn,
         {"--verify", "--framehash"},
         "burn: choose one of --framehash, --verify, --benchmark and --export"},
        {intro, {"--format", "png"}, "intro: --format has no effect when playing"},
        {intro,
         {"--format", "avi", "--export", "x"},
         "intro: --format: expected png, gif, webp, mp4, webm, mkv, mov, rgb or html, got 'avi'"},
        // Values in words a person reads.
        {intro,
         {"--benchmark", "abc"},
         "intro: --benchmark: expected a number of runs from 1 to 100000, got 'abc'"},
        {intro, {"--scale", "0"}, "intro: --scale: expected a whole number from 1 to 16, got '0'"},
        {intro,
         {"--hold", "5000", "--export", "x.gif"},
         "intro: --hold: expected 0 to 3600 seconds, got '5000'"},
        {intro,
         {"--hold", "nan", "--export", "x.gif"},
         "intro: --hold: expected 0 to 3600 seconds, got 'nan'"},
        {intro,
         {"--export", ""},
         "intro: --export needs a target: a file, a folder or - for standard output"},
        {intro,
         {"--screenshot", ""},
         "intro: --screenshot writes a PNG file; give a name ending in .png"},
        {intro,
         {"--screenshot", "shot.jpg"},
         "intro: --screenshot writes a PNG file; give a name ending in .png"},
        {intro, {"--font", ""}, "intro: --font needs a font file"},
        // An option is refused where it has no effect.
        {intro,
         {"--scale", "2", "--export", "x.gif"},
         "intro: --scale has no effect with --export"},
        {intro, {"--stats", "--export", "x.gif"}, "intro: --stats has no effect with --export"},
        {intro, {"--frames", "5", "--verify"}, "intro: --frames has no effect with --verify"},
        {intro, {"--plain", "--verify"}, "intro: --plain has no effect with --verify"},
        {intro, {"--window", "--framehash"}, "intro: --window has no effect with --framehash"},
        {intro,
         {"--no-aspect", "--benchmark"},
         "intro: --no-aspect has no effect with --benchmark"},
        {intro, {"--lossless"}, "intro: --lossless has no effect when playing"},
        {intro, {"--size", "640x480"}, "intro: --size has no effect when playing"},
        {intro,
         {"--hold", "2"},
         "intro: --hold has no effect when playing without --loop: the end is held until a key"},
        {intro, {"--loop", "--exit-at-end"}, "intro: --loop and --exit-at-end exclude each other"},
        {intro,
         {"--loop", "--screenshot", "x.png"},
         "intro: --loop has no effect with --screenshot, which ends at the last boundary"},
        {intro, {"--screenshot-dir", ""}, "intro: --screenshot-dir needs a folder"},
        {burn, {"--desktop", "--export", "x.gif"}, "burn: --desktop has no effect with --export"},
        {intro, {"--no-clobber"}, "intro: --no-clobber has no effect when playing"},
        {intro, {"--terminal", "--scale", "2"}, "intro: --scale has no effect in the terminal"},
        {intro, {"--terminal", "--crt"}, "intro: --crt has no effect in the terminal"},
        {burn, {"--crt", "--framehash"}, "burn: --crt has no effect with --framehash"},
        {burn, {"--font", "f.psf"}, "burn: --font has no effect: burn leaves a blank text screen"},
        {intro,
         {"--graphics", "ascii"},
         "intro: --graphics: expected sixel, kitty or blocks, got 'ascii'"},
        {intro,
         {"--graphics", "sixel", "--window"},
         "intro: --graphics has no effect in the window"},
        {intro,
         {"--graphics", "kitty", "--export", "x.gif"},
         "intro: --graphics has no effect with --export"},
        {intro,
         {"--graphics", "sixel", "--screenshot", "x.png"},
         "intro: --graphics has no effect in the window"},
    };
    for (const UsageCase& usage : cases) {
        std::vector<std::string> argv = {usage.program_path};
        argv.insert(argv.end(), usage.arguments.begin(), usage.arguments.end());
        std::string command;
        // The joined command is only for the failure trace; the child gets the arguments as
        // separate strings, so an empty one stays an argument.
        for (const std::string& argument : argv) command += " " + argument;
        SCOPED_TRACE(command);

        const auto result = run_child(argv);
        EXPECT_EQ(result.exit_status, 2);
        // Compared whole, so a second line or an extra warning fails the row as well as a wrong
        // message.
        EXPECT_EQ(result.standard_error, usage.message + " (try --help)\n");
        // A refusal must come before anything is written to standard output.
        EXPECT_EQ(result.standard_output, "");
    }
}

struct OutputCase {
    std::vector<std::string> argv;
    // What the child finds as its standard output: closed makes a write fail with EBADF, and
    // full_device with ENOSPC.
    StandardOutput output;
    std::string message;
};

TEST(CommandLineFaults, UnwritableStandardOutputFailsWithStatusOne) {
    const std::string intro = INTRO_PATH;
    const std::string burn = BURN_PATH;
    const std::string closed = ": cannot write to standard output: Bad file descriptor\n";
    const std::string full = ": cannot write to standard output: No space left on device\n";
    // Both the long output of --framehash and the short output of --help and --version are
    // covered, since a failure must be noticed however little is written.
    const std::vector<OutputCase> cases = {
        {{intro, "--framehash"}, StandardOutput::closed, "intro" + closed},
        {{burn, "--framehash"}, StandardOutput::closed, "burn" + closed},
        {{intro, "--framehash"}, StandardOutput::full_device, "intro" + full},
        {{burn, "--framehash"}, StandardOutput::full_device, "burn" + full},
        {{intro, "--help"}, StandardOutput::full_device, "intro" + full},
        {{intro, "--version"}, StandardOutput::closed, "intro" + closed},
    };
    // Each computes a whole run, which takes long under the sanitizers: run them side by side.
    std::vector<std::future<test_support::ChildResult>> results;
    results.reserve(cases.size());
    for (const OutputCase& output : cases) {
        // launch::async forces a thread for each child; the default policy may put the work off
        // until get() and so run them one after another. The lambda refers to an element of cases,
        // which outlives the futures because it is declared before them.
        results.push_back(std::async(std::launch::async, [&output] {
            return run_child(output.argv, test_support::ChildOptions().with_output(output.output));
        }));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OutputCase& output = cases[i];
        std::string command;
        for (const std::string& argument : output.argv) command += " " + argument;
        // The trace shows the redirection that would give the same fault in a shell.
        SCOPED_TRACE(command + (output.output == StandardOutput::closed ? " >&-" : " >/dev/full"));

        // Waits for this child. Results are taken in the order of cases, so index i belongs to the
        // same row in both, whichever child ends first.
        const auto result = results[i].get();
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, output.message);
    }
}

// A reader that is gone is an error from write, never the death of the program by SIGPIPE: a
// refusal keeps its status, and a reader of standard output that left (`| head`) took what it
// wanted.
TEST(CommandLineFaults, AReaderThatLeftEndsNothingBySignal) {
    // Here it is the message that cannot be delivered, as standard error is the broken pipe; the
    // status must still be 2.
    const auto refused =
        run_child({INTRO_PATH, "--fps", "0"},
                  test_support::ChildOptions().with_error(StandardOutput::broken_pipe));
    EXPECT_EQ(refused.exit_status, 2);
    const auto hashes =
        run_child({BURN_PATH, "--framehash"},
                  test_support::ChildOptions().with_output(StandardOutput::broken_pipe));
    // Unlike a closed or full output, which gives status 1 and a message, a reader that left
    // counts as success and nothing is reported.
    EXPECT_EQ(hashes.exit_status, 0);
    EXPECT_EQ(hashes.standard_error, "");
}

// No buffer of the player lives on the stack: a small stack limit is no limit.
TEST(CommandLineFaults, SmallStackIsEnough) {
    const std::string intro = INTRO_PATH;
    // The limit is in KiB and is inherited by the program the shell starts. The && makes a shell
    // that cannot set the limit fail the test too, instead of running without it.
    EXPECT_EQ(test_support::run_shell("ulimit -s 64 && " + test_support::quoted(intro) +
                                      " --framehash > /dev/null"),
              0);
}

// --frames chooses the lines --framehash prints; the text screen's line ends a selection that
// reaches the end.
TEST(CommandLineFaults, FramehashOfASelection) {
    // The two boundaries lie on either side of a change of phase: 340 is the last frame of the
    // circles and 341 the first of the smear.
    const auto middle = run_child({INTRO_PATH, "--framehash", "--frames", "340-341"});
    EXPECT_EQ(middle.exit_status, 0);
    EXPECT_TRUE(middle.standard_output.starts_with("340 circles "));
    // The leading newline ties the number to the start of a line, so that digits within a hash
    // cannot match.
    EXPECT_NE(middle.standard_output.find("\n341 smear "), std::string::npos);
    // Two lines and no more: a selection that stops short of the end must not bring the text
    // screen's line.
    EXPECT_EQ(std::count(middle.standard_output.begin(), middle.standard_output.end(), '\n'), 2);
    // Burn refuses this selection when playing, as the table of refusals above shows, but
    // --framehash still has a line to print for its blank text screen.
    const auto end = run_child({BURN_PATH, "--framehash", "--frames", "text"});
    EXPECT_TRUE(end.standard_output.starts_with("text "));
    // Times are the boundaries on screen then at the VGA's pace: 5 s is boundary 351.
    const auto timed = run_child({INTRO_PATH, "--framehash", "--frames", "0:05-10s"});
    EXPECT_TRUE(timed.standard_output.starts_with("351 ")) << timed.standard_error;
    EXPECT_NE(timed.standard_output.find("\n701 "), std::string::npos);
    // Both ends are included: 351 to 701 is 701 - 351 + 1 = 351 lines.
    EXPECT_EQ(std::count(timed.standard_output.begin(), timed.standard_output.end(), '\n'), 351);
    // 0:13 is boundary 912, and 1:00 lies far beyond the run. An end past the run is cut to its
    // end, whereas a start past it, such as 0:14-, is refused.
    const auto to_the_end = run_child({INTRO_PATH, "--framehash", "--frames", "0:13-1:00"});
    EXPECT_TRUE(to_the_end.standard_output.starts_with("912 ")) << to_the_end.standard_error;
    EXPECT_NE(to_the_end.standard_output.find("\ntext "), std::string::npos)
        << "a time past the end selects to the end";
}

// An unwritable standard output gives status 1 only where something has to be written there. A
// refusal writes to standard error alone, so it keeps its own status and message.
TEST(CommandLineFaults, UsageErrorKeepsStatusTwoWithStandardOutputClosed) {
    const auto result = run_child({INTRO_PATH, "--fps", "0"},
                                  test_support::ChildOptions().with_output(StandardOutput::closed));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_error,
              "intro: --fps: expected 1 to 1000 or max, got '0' (try --help)\n");
}

// The terminal viewer on a pseudo-terminal whose other end is a terminal that never answers its
// questions, answers late and names itself oddly, tells sizes no screen has, or runs in a locale
// that is not UTF-8. Each row: the terminal and how it answers, the command, the keys typed (each
// that long after the first picture), then the status, standard error, the pictures saved in the
// folder, and what the terminal was sent. Every run has a deadline: a hang is a failure.
TEST(CommandLineFaults, TerminalsAnswerLateOddlyOrNever) {
    namespace question = test_support::question;
    using test_support::TerminalPersona;
    // The upper half block character. Finding it in the output shows that the picture was drawn
    // with characters instead of the terminal's images.
    const std::string half_block = "\u2580";
    const TerminalPersona odd_name = test_support::kitty().answering(
        question::name, "\x1bP>|sss 3.3s\x1b\\"); // its 3 the rotozoom's key, its s a screenshot's
    // Gives no name when asked; the case that uses it sends the name two seconds after the first
    // picture, as if it were typed.
    const TerminalPersona name_later = test_support::kitty().answering(question::name, "");
    // The reply gives the height and width of a cell in pixels. Both are the largest 32-bit signed
    // number, so multiplying them by any count of rows or columns above one would overflow an int.
    TerminalPersona huge_cells =
        test_support::kitty().answering(question::cell_size, "\x1b[6;2147483647;2147483647t");
    huge_cells.pixel_width = huge_cells.pixel_height = 0; // the size comes without pixels
    // The reply reports success and a largest image of 1 x 1 pixels: a well-formed answer that no
    // picture fits in. The next terminal answers 0 x 0 in the same form.
    const TerminalPersona tiny_sixel =
        test_support::xterm_vt340().answering(question::sixel_limit, "\x1b[?2;0;1;1S");
    const TerminalPersona no_sixel =
        test_support::xterm_vt340().answering(question::sixel_limit, "\x1b[?2;0;0;0S");
    struct Case {
        std::string name;
        TerminalPersona terminal;
        // Three situations come from this one field: no value never answers, 0ms answers at once,
        // and 1500ms answers late.
        std::optional<std::chrono::milliseconds> delay; // before each answer; none: never
        std::vector<std::string> arguments;             // after intro --terminal
        std::vector<std::string> environment;
        // The times count from the first picture, not from the key before, and must be in
        // increasing order because the loop types them in turn.
        std::vector<std::pair<std::chrono::milliseconds, std::string>> typed;
        int status;
        std::string message;
        std::vector<std::string> saved; // the pictures in the folder afterwards
        // An empty string is found in any output, so rows that leave it empty ask nothing of what
        // was sent.
        std::string shown;              // in what the terminal was sent
        bool ascii;                     // that all of it is ASCII
    };
    // Eleven boundaries at full speed are soon over, after which the end is held until a key; the
    // keys typed after a second are meant to meet that held end.
    const std::vector<std::string> hold = {"--frames", "600-610", "--fps", "max"};
    // Stays on boundary 1, so a screenshot is named intro-0001.png. If the 3 in a terminal's name
    // were taken for a key, the position would change and a later picture would be saved under
    // another number.
    const std::vector<std::string> paused = {"--paused", "--frames", "1-"};
    // One boundary and then the end without a key, for rows that only look at how the picture was
    // drawn.
    const std::vector<std::string> once = {"--frames", "200", "--fps", "max", "--exit-at-end"};
    // Runs through the last boundaries into the closing text screen, so the output holds both
    // drawn pictures and letters. That lets the locale rows look for colours and for words.
    const std::vector<std::string> credits = {"--graphics", "blocks", "--frames",     "970-",
                                              "--fps",      "max",    "--exit-at-end"};
    // The s comes three seconds after the first picture, well after answers that are 1.5 seconds
    // late, so it is typed when the viewer has had time to read them. The q half a second later
    // leaves time for saving.
    const std::vector<std::pair<std::chrono::milliseconds, std::string>> save_then_quit = {
        {3s, "s"}, {3500ms, "q"}};
    const std::vector<std::string> first_png = {"intro-0001.png"};
    // The rows fall into four groups: terminals that never answer must still obey their keys; late
    // or split answers must not be taken for keys; impossible sizes fall back to half blocks
    // unless --graphics asked for images, which then ends with status 1 and a reason; and locales
    // other than UTF-8 must get nothing but ASCII, still with 24-bit background colours (48;2;)
    // and readable text.
    const Case cases[] = {
        {"never answers: q at the end",
         test_support::linux_console(),
         std::nullopt,
         hold,
         {},
         {{1s, "q"}},
         0,
         "",
         {},
         "",
         false},
        {"never answers: Escape at the end",
         test_support::linux_console(),
         std::nullopt,
         hold,
         {},
         {{1s, "\x1b"}},
         0,
         "",
         {},
         "",
         false},
        {"never answers: Space, then any key",
         test_support::linux_console(),
         std::nullopt,
         hold,
         {},
         {{1s, " "}, {1200ms, "x"}},
         0,
         "",
         {},
         "A Mosscrawl Production",
         false},
        {"never answers: s saves the picture, q quits",
         test_support::xterm_vt340(),
         std::nullopt,
         paused,
         {},
         {{200ms, "s"}, {700ms, "q"}},
         0,
         "",
         first_png,
         "",
         false},
        {"a name sent long after the other answers, with a 3 and an s in it",
         name_later,
         0ms,
         paused,
         {},
         {{2s, "\x1bP>|sss 3.3s\x1b\\"}, {3s, "s"}, {3500ms, "q"}},
         0,
         "",
         first_png,
         "",
         false},
        {"late answers, with that name",
         odd_name,
         1500ms,
         paused,
         {},
         save_then_quit,
         0,
         "",
         first_png,
         "",
         false},
        {"late answers to --graphics kitty",
         odd_name,
         1500ms,
         {"--graphics", "kitty", "--paused", "--frames", "1-"},
         {},
         save_then_quit,
         0,
         "",
         first_png,
         "",
         false},
        {"late answers to --graphics blocks without COLORTERM",
         odd_name,
         1500ms,
         {"--graphics", "blocks", "--paused", "--frames", "1-"},
         {"COLORTERM="},
         save_then_quit,
         0,
         "",
         first_png,
         "",
         false},
        {"cells of 2147483647 pixels", huge_cells, 0ms, once, {}, {}, 0, "", {}, half_block, false},
        {"cells of 2147483647 pixels, --graphics kitty",
         huge_cells,
         0ms,
         {"--graphics", "kitty", "--frames", "200"},
         {},
         {},
         1,
         "intro: this terminal reports character cells of 2147483647 x 2147483647 pixels, more "
         "than a screen holds; --graphics kitty cannot draw in them\n",
         {},
         "",
         false},
        {"a sixel limit of 1 x 1", tiny_sixel, 0ms, once, {}, {}, 0, "", {}, half_block, false},
        {"a sixel limit of 1 x 1, --graphics sixel",
         tiny_sixel,
         0ms,
         {"--graphics", "sixel", "--frames", "200"},
         {},
         {},
         1,
         "intro: this terminal takes sixel images of at most 1 x 1 pixels; the picture needs "
         "320 x 240\n",
         {},
         "",
         false},
        {"a sixel limit of 0 x 0, --graphics sixel",
         no_sixel,
         0ms,
         {"--graphics", "sixel", "--frames", "200"},
         {},
         {},
         1,
         "intro: this terminal takes sixel images of at most 0 x 0 pixels; the picture needs "
         "320 x 240\n",
         {},
         "",
         false},
        {"LC_ALL=C",
         test_support::xterm_vt340(),
         0ms,
         credits,
         {"LC_ALL=C"},
         {},
         0,
         "",
         {},
         "48;2;",
         true},
        {"a Latin-1 locale",
         test_support::xterm_vt340(),
         0ms,
         credits,
         {"LC_ALL=en_US.ISO-8859-1"},
         {},
         0,
         "",
         {},
         "cya!",
         true},
    };
    for (const Case& c : cases) {
        std::string command = "intro --terminal";
        for (const std::string& argument : c.arguments) command += " " + argument;
        SCOPED_TRACE(c.name + ": " + command);
        // A new folder for each row is the program's working directory, so the pictures found
        // there afterwards can only be this run's.
        const test_support::TemporaryFolder folder;
        std::vector<std::string> argv{INTRO_PATH, "--terminal"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        test_support::AnsweringTerminal terminal(c.terminal, argv,
                                                 {.delay = c.delay,
                                                  .environment = c.environment,
                                                  .working_directory = folder.path.string()});
        // This sequence begins a synchronized update, which the viewer sends ahead of a picture,
        // so its arrival marks the first frame.
        const auto framed = [](const std::string& output) {
            return output.find("\x1b[?2026h") != std::string::npos;
        };
        // The result is not asserted, because rows that end with status 1 refuse before drawing.
        // It only adds a hint to the message when the status is wrong.
        const bool drawn = terminal.read_until(framed, 60s);
        const auto first_frame = std::chrono::steady_clock::now();
        for (const auto& [after, keys] : c.typed) {
            // The wait is worked out from the first frame each time, so delays do not add up: with
            // keys at 200 ms and 700 ms, a first step that ends at 210 ms leaves 490 ms to wait.
            terminal.pass(std::chrono::duration_cast<std::chrono::milliseconds>(
                first_frame + after - std::chrono::steady_clock::now()));
            terminal.type(keys);
        }
        // The limit is in milliseconds: thirty seconds for the program to end after its last key.
        const test_support::ChildResult result = terminal.wait(30'000);
        EXPECT_EQ(result.exit_status, c.status) << (drawn ? "" : "no picture was drawn");
        EXPECT_EQ(result.standard_error, c.message);
        std::vector<std::string> saved;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            saved.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted before they are
        // compared.
        std::sort(saved.begin(), saved.end());
        // The whole list must match, so rows that expect no picture also fail when a stray byte of
        // an answer triggers a screenshot.
        EXPECT_EQ(saved, c.saved);
        EXPECT_NE(result.standard_output.find(c.shown), std::string::npos);
        if (c.ascii) {
            EXPECT_TRUE(
                std::all_of(result.standard_output.begin(), result.standard_output.end(),
                            [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }));
        }
    }
}

} // namespace
