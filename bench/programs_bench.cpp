// Whole runs and start-up of both programs: tables, machine and every boundary, no output; and
// the store bound a whole run is held against.
#include "bench/workloads.h"
#include "player/session/playback.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

std::string run_benchmark_name(std::string_view program, vga::CodePath code_path) {
    return "run/" + std::string(program) + "/" + std::string(vga::code_path_name(code_path));
}

std::string store_bound_benchmark_name(std::string_view program) {
    return "store_bound/" + std::string(program);
}

namespace {

struct ProgramWorkload {
    const player::Demo* demo;
    const char* binary; // the built program, for the exec measurement
};

const ProgramWorkload programs[] = {{&player::intro_demo, INTRO_BINARY},
                                    {&player::burn_demo, BURN_BINARY}};

// As every viewer and sink runs it, and --benchmark: through a Playback, which keeps the states
// that seeking back starts from.
void whole_run(benchmark::State& state, const player::Demo& demo, vga::CodePath code_path) {
    for (auto _ : state) {
        player::Playback playback(demo, code_path);
        playback.run_to_end();
        benchmark::DoNotOptimize(playback.machine().text_screen.data());
    }
    state.counters["boundaries_per_second"] =
        benchmark::Counter(demo.boundary_count, benchmark::Counter::kIsIterationInvariantRate);
}

// The least a whole run can cost: writing each of its boundaries' 64,000 visible bytes once.
void store_bound(benchmark::State& state, const player::Demo& demo) {
    const auto machine = std::make_unique<vga::Machine>();
    for (auto _ : state) {
        for (int boundary = 0; boundary < demo.boundary_count; ++boundary) {
            std::memset(machine->video_memory.data(), boundary & 255, vga::visible_bytes);
            benchmark::ClobberMemory();
        }
    }
}

// From nothing to the first picture: the machine, the program, its tables and one boundary. The
// fast paths' ring rows are built once a process, so past the first iteration this is without
// them; exec_to_first_boundary starts a process each time.
void first_boundary(benchmark::State& state, const player::Demo& demo, vga::CodePath code_path) {
    for (auto _ : state) {
        auto machine = std::make_unique<vga::Machine>();
        const auto run = demo.make(code_path);
        benchmark::DoNotOptimize(run->advance(*machine));
    }
}

// The built program started as a person starts it, computing only its first boundary
// (--benchmark 1 --frames 1) and then printing three lines and exiting: so this is an upper
// bound on the time from exec to the first computed boundary.
void exec_to_first_boundary(benchmark::State& state, const ProgramWorkload& program) {
    const char* const argv[] = {program.binary, "--benchmark", "1", "--frames", "1", nullptr};
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int error = posix_spawn(&child, program.binary, &actions, nullptr,
                                      const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (error != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not start and end cleanly");
            break;
        }
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Other processes' bursts land in a few starts; the median says what a start takes.
    if (seconds.empty()) return;
    std::nth_element(seconds.begin(),
                     seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2),
                     seconds.end());
    state.counters["median_ms"] = seconds[seconds.size() / 2] * 1e3;
}

} // namespace

void register_program_benchmarks() {
    for (const ProgramWorkload& program : programs) {
        const player::Demo& demo = *program.demo;
        for (vga::CodePath code_path : vga::available_code_paths()) {
            benchmark::RegisterBenchmark(
                run_benchmark_name(demo.name, code_path).c_str(),
                [&demo, code_path](benchmark::State& s) { whole_run(s, demo, code_path); })
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(store_bound_benchmark_name(demo.name).c_str(),
                                     [&demo](benchmark::State& s) { store_bound(s, demo); })
            ->Unit(benchmark::kMillisecond);
        for (vga::CodePath code_path : {vga::CodePath::plain, vga::fastest_code_path()}) {
            benchmark::RegisterBenchmark(
                ("first_boundary/" + std::string(demo.name) + "/" +
                 std::string(vga::code_path_name(code_path)))
                    .c_str(),
                [&demo, code_path](benchmark::State& s) { first_boundary(s, demo, code_path); })
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(
            ("exec_to_first_boundary/" + std::string(demo.name)).c_str(),
            [&program](benchmark::State& s) { exec_to_first_boundary(s, program); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace bench
