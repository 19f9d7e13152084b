/*
 * Times how fast a demo computes and prints the median, fastest and slowest run. Each run builds
 * its own Playback, so none starts from what an earlier one left, and its time includes that
 * setup. The times are gathered first and sorted afterwards for the figures. Progress goes to
 * standard error and results to standard output, so redirected results stay free of it.
 */
#include "player/app/benchmark.h"

#include "player/os/exit_status.h"
#include "player/session/pacing.h"
#include "player/session/playback.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace player {

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

// Progress on standard error once the runs take long enough for a person to wonder.
constexpr auto progress_after = std::chrono::seconds(1);

// One run from a new machine and program to boundary `last`, or to the end for the whole run.
int compute_run(const Demo& demo, vga::CodePath code_path, int last, bool whole_run) {
    Playback playback(demo, code_path);
    if (whole_run)
        playback.run_to_end();
    else
        playback.seek(last);
    return playback.computed();
}

} // namespace

int run_benchmark(const Demo& demo, const Options& options) {
    const int runs = options.benchmark_runs;
    const vga::CodePath code_path = options.code_path();
    const int last = options.frames.last;
    // A selection that reaches the last boundary runs to the program's end instead of seeking.
    const bool whole_run = last >= demo.boundary_count;
    const bool show_progress = isatty(STDERR_FILENO) != 0;
    const auto started = Clock::now();
    bool progress_shown = false;

    std::vector<double> run_ms;
    int boundaries = 0;
    for (int run = 1; run <= runs; ++run) {
        const auto start = Clock::now();
        boundaries = compute_run(demo, code_path, last, whole_run);
        const auto end = Clock::now();
        run_ms.push_back(Milliseconds(end - start).count());
        // Checked between the timed sections, so printing does not count in a run's time.
        if (show_progress && end - started > progress_after) {
            std::fprintf(stderr, "\r%.*s: run %d of %d", static_cast<int>(demo.name.size()),
                         demo.name.data(), run, runs);
            progress_shown = true;
        }
    }
    // Wipes the progress line before the results appear.
    if (progress_shown) std::fputs("\r\033[K", stderr);

    std::sort(run_ms.begin(), run_ms.end());
    const std::size_t middle = run_ms.size() / 2;
    // With 4 sorted runs `middle` is 2, and the median is the mean of the second and third. At
    // least one run is needed.
    const double median =
        run_ms.size() % 2 == 1 ? run_ms[middle] : (run_ms[middle - 1] + run_ms[middle]) / 2;
    const std::string name(demo.name);
    const std::string path_text(vga::code_path_name(code_path));
    std::printf("%s: %d %s of %d %s on the %s path\n", name.c_str(), runs,
                runs == 1 ? "run" : "runs", boundaries, boundaries == 1 ? "boundary" : "boundaries",
                path_text.c_str());
    std::printf("ms per run: median %.3f, fastest %.3f, slowest %.3f\n", median, run_ms.front(),
                run_ms.back());
    std::printf("boundaries per second: %.0f (median run)\n",
                median > 0 ? boundaries * 1000.0 / median : 0.0);
    // Output that could not be written makes the benchmark fail.
    return std::fflush(stdout) == 0 ? 0 : failure_status;
}

} // namespace player
