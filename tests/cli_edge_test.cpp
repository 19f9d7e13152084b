// Command lines the fuzzer found mishandled.
#include "player/app/command_line.h"

#include <gtest/gtest.h>
#include <vector>

namespace player {
namespace {

// Puts the program name in front as argv[0] and captures what the parser writes to stderr, so that
// expected refusals do not clutter the test log.
ParseResult parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "intro");
    testing::internal::CaptureStderr();
    ParseResult result =
        parse_command_line(intro_demo, static_cast<int>(arguments.size()), arguments.data());
    testing::internal::GetCapturedStderr();
    return result;
}

TEST(CommandLineEdges, BareBenchmarkRunsTheDefaultCount) {
    const ParseResult result = parse({"--benchmark"});
    ASSERT_FALSE(result.exit_status);
    EXPECT_EQ(result.options.benchmark_runs, 10);
}

TEST(CommandLineEdges, HoldRefusesNan) {
    // NaN compares false with both 0 and 3600, so a range check that only rejects values below or
    // above would let it through.
    for (const char* value : {"nan", "NaN", "-nan"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(parse({"--hold", value}).exit_status, 2);
    }
}

} // namespace
} // namespace player
