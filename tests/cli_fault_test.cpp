// The command line under faults: every refusal is one line on stderr with exit status 2, and
// output that cannot be written is reported with exit status 1 instead of passing as success.
#include "tests/support/child_process.h"

#include <algorithm>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::run_child;
using test_support::StandardOutput;

struct UsageCase {
    std::string program_path;
    std::vector<std::string> arguments;
    std::string message;
};

TEST(CommandLineFaults, RefusedWithOneLineAndStatusTwo) {
    const std::string intro = INTRO_PATH;
    const std::string burn = BURN_PATH;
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
         {"--frames", "0:05-0:14"},
         "intro: --frames: '0:05-0:14' is past the end of the run, 0:13.96"},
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
         "intro: --format: expected png, gif, mp4, webm, mkv, mov, rgb or html, got 'avi'"},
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
        {intro, {"--terminal", "--scale", "2"}, "intro: --scale has no effect in the terminal"},
        {intro, {"--terminal", "--font", "f.psf"}, "intro: --font has no effect in the terminal"},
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
        for (const std::string& argument : argv) command += " " + argument;
        SCOPED_TRACE(command);

        const auto result = run_child(argv);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.standard_error, usage.message + " (try --help)\n");
        EXPECT_EQ(result.standard_output, "");
    }
}

struct OutputCase {
    std::vector<std::string> argv;
    StandardOutput output;
    std::string message;
};

TEST(CommandLineFaults, UnwritableStandardOutputFailsWithStatusOne) {
    const std::string intro = INTRO_PATH;
    const std::string burn = BURN_PATH;
    const std::string closed = ": cannot write to standard output: Bad file descriptor\n";
    const std::string full = ": cannot write to standard output: No space left on device\n";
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
        results.push_back(std::async(std::launch::async, [&output] {
            return run_child(output.argv, test_support::ChildOptions().with_output(output.output));
        }));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OutputCase& output = cases[i];
        std::string command;
        for (const std::string& argument : output.argv) command += " " + argument;
        SCOPED_TRACE(command + (output.output == StandardOutput::closed ? " >&-" : " >/dev/full"));

        const auto result = results[i].get();
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, output.message);
    }
}

// A reader that is gone is an error from write, never the death of the program by SIGPIPE: a
// refusal keeps its status, and a reader of standard output that left (`| head`) took what it
// wanted.
TEST(CommandLineFaults, AReaderThatLeftEndsNothingBySignal) {
    const auto refused =
        run_child({INTRO_PATH, "--fps", "0"},
                  test_support::ChildOptions().with_error(StandardOutput::broken_pipe));
    EXPECT_EQ(refused.exit_status, 2);
    const auto hashes =
        run_child({BURN_PATH, "--framehash"},
                  test_support::ChildOptions().with_output(StandardOutput::broken_pipe));
    EXPECT_EQ(hashes.exit_status, 0);
    EXPECT_EQ(hashes.standard_error, "");
}

// No buffer of the player lives on the stack: a small stack limit is no limit.
TEST(CommandLineFaults, SmallStackIsEnough) {
    const std::string intro = INTRO_PATH;
    EXPECT_EQ(test_support::run_shell("ulimit -s 64 && " + test_support::quoted(intro) +
                                      " --framehash > /dev/null"),
              0);
}

// --frames chooses the lines --framehash prints; the text screen's line ends a selection that
// reaches the end.
TEST(CommandLineFaults, FramehashOfASelection) {
    const auto middle = run_child({INTRO_PATH, "--framehash", "--frames", "340-341"});
    EXPECT_EQ(middle.exit_status, 0);
    EXPECT_TRUE(middle.standard_output.starts_with("340 circles "));
    EXPECT_NE(middle.standard_output.find("\n341 smear "), std::string::npos);
    EXPECT_EQ(std::count(middle.standard_output.begin(), middle.standard_output.end(), '\n'), 2);
    const auto end = run_child({BURN_PATH, "--framehash", "--frames", "text"});
    EXPECT_TRUE(end.standard_output.starts_with("text "));
    // Times are the boundaries on screen then at the VGA's pace: 5 s is boundary 351.
    const auto timed = run_child({INTRO_PATH, "--framehash", "--frames", "0:05-10s"});
    EXPECT_TRUE(timed.standard_output.starts_with("351 ")) << timed.standard_error;
    EXPECT_NE(timed.standard_output.find("\n701 "), std::string::npos);
    EXPECT_EQ(std::count(timed.standard_output.begin(), timed.standard_output.end(), '\n'), 351);
}

TEST(CommandLineFaults, UsageErrorKeepsStatusTwoWithStandardOutputClosed) {
    const auto result = run_child({INTRO_PATH, "--fps", "0"},
                                  test_support::ChildOptions().with_output(StandardOutput::closed));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_error,
              "intro: --fps: expected 1 to 1000 or max, got '0' (try --help)\n");
}

} // namespace
