// The command line under faults: every refusal is one line on stderr with exit status 2, and
// output that cannot be written is reported with exit status 1 instead of passing as success.
#include "tests/support/child_process.h"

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
        {intro, {"--bogus"}, "intro: The following argument was not expected: --bogus"},
        {intro, {"stray"}, "intro: The following argument was not expected: stray"},
        {intro, {"--fps"}, "intro: --fps: 1 required TEXT missing"},
        {intro, {"--frames"}, "intro: --frames: 1 required TEXT missing"},
        {intro, {"--fps", "0"}, "intro: --fps: expected 1 to 1000 or max, got '0'"},
        {intro, {"--fps", "1001"}, "intro: --fps: expected 1 to 1000 or max, got '1001'"},
        {intro, {"--fps=-5"}, "intro: --fps: expected 1 to 1000 or max, got '-5'"},
        {intro,
         {"--size", "0x0"},
         "intro: --size: expected WxH with each side 1 to 16384, got '0x0'"},
        {intro,
         {"--size", "640"},
         "intro: --size: expected WxH with each side 1 to 16384, got '640'"},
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
        {intro, {"--frames", "a-b"}, "intro: --frames: expected A-B, N, A- or text, got 'a-b'"},
        {intro,
         {"--terminal", "--export", "x.gif"},
         "intro: --export writes files; it cannot be combined with --window or --terminal"},
        {intro, {"--window", "--terminal"}, "intro: --window and --terminal exclude each other"},
        {intro,
         {"--framehash", "--export", "x"},
         "intro: choose one of --framehash, --verify, --benchmark and --export"},
        {burn,
         {"--verify", "--framehash"},
         "burn: choose one of --framehash, --verify, --benchmark and --export"},
        {intro, {"--format", "png"}, "intro: --format needs --export"},
        {intro, {"--graphics", "ascii"}, "intro: --graphics: ascii not in {sixel,kitty,blocks}"},
        {intro,
         {"--graphics", "sixel", "--window"},
         "intro: --graphics chooses how the terminal viewer draws; it has no effect with --window"},
        {burn,
         {"--graphics", "kitty", "--export", "x.gif"},
         "burn: --graphics chooses how the terminal viewer draws; it has no effect with --export"},
        {intro,
         {"--framehash", "--graphics", "blocks"},
         "intro: --graphics chooses how the terminal viewer draws; it has no effect with "
         "--framehash"},
        {intro,
         {"--graphics", "sixel", "--screenshot", "x.png"},
         "intro: --graphics chooses how the terminal viewer draws; it has no effect with "
         "--screenshot"},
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
            return run_child(output.argv, {.output = output.output, .unset_environment = {}});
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

TEST(CommandLineFaults, UsageErrorKeepsStatusTwoWithStandardOutputClosed) {
    const auto result = run_child({INTRO_PATH, "--fps", "0"},
                                  {.output = StandardOutput::closed, .unset_environment = {}});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_error,
              "intro: --fps: expected 1 to 1000 or max, got '0' (try --help)\n");
}

} // namespace
