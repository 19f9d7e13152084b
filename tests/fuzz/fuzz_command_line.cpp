// Any command line, split from the input at NUL bytes, is parsed into options that hold their
// stated ranges, or answered with exit status 0 (--help, --version) or 2 (a usage error).
#include "player/app/command_line.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The count includes the program's name, so at most 63 arguments come from the input and the bytes
// after them are ignored.
constexpr std::size_t max_arguments = 64;

void check(bool holds) {
    if (!holds) std::abort();
}

void check_options(const player::Demo& demo, const player::Options& options) {
    const player::FrameSelection& frames = options.frames;
    // With only the text screen selected, `first` is one past the last boundary: 980 for a program
    // of 979.
    if (frames.text_only()) {
        check(frames.first == demo.boundary_count + 1 && frames.reaches_end);
    } else {
        check(frames.first >= 1 && frames.last <= demo.boundary_count &&
              frames.reaches_end == (frames.last == demo.boundary_count));
    }
    check(!options.fps || (*options.fps >= 1 && *options.fps <= 1000));
    check(options.scale >= 1 && options.scale <= 16);
    check(std::isfinite(options.hold_seconds) && options.hold_seconds >= 0 &&
          options.hold_seconds <= 3600);
    check(!options.size || (options.size->width >= 1 && options.size->height >= 1 &&
                            options.size->width <= 16384 && options.size->height <= 16384));
    check(options.benchmark_runs >= 1 && options.benchmark_runs <= 100000);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The lowest bit of the first byte picks the program, so the arguments start at byte 1.
    const player::Demo& demo = (data[0] & 1) != 0 ? player::burn_demo : player::intro_demo;
    std::vector<std::string> arguments{std::string(demo.name)};
    std::string argument;
    for (std::size_t i = 1; i < size && arguments.size() < max_arguments; ++i) {
        if (data[i] == 0) {
            arguments.push_back(argument);
            argument.clear();
        } else {
            argument.push_back(static_cast<char>(data[i]));
        }
    }
    // The last argument needs no closing NUL. After the first byte, "a", NUL, "b" gives "a" and
    // "b", while "a", NUL gives "a" and an empty argument.
    if (size > 1 && arguments.size() < max_arguments) arguments.push_back(argument);
    std::vector<const char*> argv;
    // The pointers are taken only once `arguments` is complete, since a growing vector moves its
    // strings. The closing null matches what main receives.
    for (const std::string& text : arguments) argv.push_back(text.c_str());
    argv.push_back(nullptr);

    const player::ParseResult result =
        player::parse_command_line(demo, static_cast<int>(arguments.size()), argv.data());
    if (result.exit_status) {
        check(*result.exit_status == 0 || *result.exit_status == 2);
    } else {
        check_options(demo, result.options);
    }
    return 0;
}
