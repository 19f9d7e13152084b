/*
 * Parses the command line and picks one way to run the program: verification, benchmark, frame
 * hashes or a plain run to its end. The last two drive a new machine by calling advance until it
 * yields no frame, then report its text and exit status.
 */
#include "player/run.h"

#include "player/benchmark.h"
#include "player/cli.h"
#include "player/framehash.h"
#include "player/text_output.h"
#include "player/verify.h"

#include <cstdio>

namespace player {

namespace {

int print_framehash(const ProgramSpec& spec, vga::Path path) {
    vga::Machine machine;
    auto program = spec.make(path);
    while (auto frame = program->advance(machine))
        std::printf("%s\n", frame_line(machine, *frame).c_str());
    // The text line comes after the loop because it describes the screen left at the end.
    std::printf("%s\n", text_line(machine).c_str());
    return machine.exit_status.value_or(0);
}

int run_to_end(const ProgramSpec& spec, vga::Path path) {
    vga::Machine machine;
    auto program = spec.make(path);
    while (program->advance(machine)) {
    }
    std::fputs(text_rows_above_cursor(machine).c_str(), stdout);
    return machine.exit_status.value_or(0);
}

} // namespace

int run(const ProgramSpec& spec, int argc, const char* const* argv) {
    const ParseResult parsed = parse_command_line(spec, argc, argv);
    // A status set by parsing ends the run before the options are read.
    if (parsed.exit_status) return *parsed.exit_status;
    const Options& options = parsed.options;
    if (options.verify) return verify_paths(spec);
    if (options.benchmark_runs) return run_benchmark(spec, options);
    if (options.framehash) return print_framehash(spec, chosen_path(options));
    return run_to_end(spec, chosen_path(options));
}

} // namespace player
