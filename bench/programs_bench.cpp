// Whole runs and start-up of both programs: tables, machine and every boundary, no output.
#include "bench/workloads.h"
#include "burn/burn.h"
#include "intro/intro.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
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

namespace {

struct ProgramWorkload {
    std::string_view name;
    std::unique_ptr<vga::Program> (*make)(vga::CodePath);
    const char* binary; // the built program, for the exec measurement
};

const ProgramWorkload programs[] = {
    {"intro",
     [](vga::CodePath code_path) -> std::unique_ptr<vga::Program> {
         return std::make_unique<intro::Intro>(code_path);
     },
     INTRO_BINARY},
    {"burn",
     [](vga::CodePath code_path) -> std::unique_ptr<vga::Program> {
         return std::make_unique<burn::Burn>(code_path);
     },
     BURN_BINARY},
};

void whole_run(benchmark::State& state, const ProgramWorkload& program, vga::CodePath code_path) {
    int boundaries = 0;
    for (auto _ : state) {
        auto machine = std::make_unique<vga::Machine>();
        const auto run = program.make(code_path);
        boundaries = 0;
        while (run->advance(*machine)) ++boundaries;
        benchmark::DoNotOptimize(machine->text_screen.data());
    }
    state.counters["boundaries_per_second"] =
        benchmark::Counter(boundaries, benchmark::Counter::kIsIterationInvariantRate);
}

// From nothing to the first picture: the machine, the program, its tables and one boundary.
void first_boundary(benchmark::State& state, const ProgramWorkload& program,
                    vga::CodePath code_path) {
    for (auto _ : state) {
        auto machine = std::make_unique<vga::Machine>();
        const auto run = program.make(code_path);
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
        for (vga::CodePath code_path : vga::available_code_paths()) {
            benchmark::RegisterBenchmark(
                run_benchmark_name(program.name, code_path).c_str(),
                [&program, code_path](benchmark::State& s) { whole_run(s, program, code_path); })
                ->Unit(benchmark::kMillisecond);
        }
        for (vga::CodePath code_path : {vga::CodePath::plain, vga::fastest_code_path()}) {
            benchmark::RegisterBenchmark(("first_boundary/" + std::string(program.name) + "/" +
                                          std::string(vga::code_path_name(code_path)))
                                             .c_str(),
                                         [&program, code_path](benchmark::State& s) {
                                             first_boundary(s, program, code_path);
                                         })
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(
            ("exec_to_first_boundary/" + std::string(program.name)).c_str(),
            [&program](benchmark::State& s) { exec_to_first_boundary(s, program); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace bench
