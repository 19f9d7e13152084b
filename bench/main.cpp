// The project's benchmarks, then a summary of the ratios behind its performance targets:
// the fast whole run of each program at least 5 times faster than the plain one and within a
// few times its store bound (writing every boundary's picture once), the fast smear and sort
// wipe at least 10 times faster than their plain loops, under 10 ms from exec to the first
// computed boundary, and any seek back within one refresh of mode 13h.
#include "bench/workloads.h"
#include "player/session/pacing.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

// Keeps each benchmark's seconds per iteration for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Keyed by the registered name, without the "/manual_time" or "/real_time" suffix.
            if (run.iterations == 0 || run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            // A median of its own, where a benchmark gives one, over the mean.
            const auto median = run.counters.find("median_ms");
            seconds_[run.run_name.function_name] =
                median != run.counters.end()
                    ? median->second.value / 1e3
                    : run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }

    std::optional<double> seconds(const std::string& name) const {
        const auto found = seconds_.find(name);
        if (found == seconds_.end()) return std::nullopt;
        return found->second;
    }

  private:
    std::map<std::string, double> seconds_;
};

struct Target {
    std::string_view what;
    std::string plain_name;
    std::string fast_name;
    double scale; // seconds to the printed unit
    std::string_view unit;
    double units;       // frames or 1, to print per frame
    double least_ratio; // 0: no target
    double pixels = 0;  // per frame, to print per pixel as well
};

void print_ratio(const SummaryReporter& reporter, const Target& target, bool& all_met) {
    const auto plain = reporter.seconds(target.plain_name);
    const auto fast = reporter.seconds(target.fast_name);
    if (!plain || !fast) return;
    const double ratio = *plain / *fast;
    std::printf("%-22s %10.2f %-3s %10.2f %-3s %8.1fx", std::string(target.what).c_str(),
                *plain * target.scale / target.units, std::string(target.unit).c_str(),
                *fast * target.scale / target.units, std::string(target.unit).c_str(), ratio);
    if (target.pixels > 0) {
        const double pixels = target.units * target.pixels;
        std::printf("   %.2f / %.3f ns per pixel", *plain * 1e9 / pixels, *fast * 1e9 / pixels);
    }
    if (target.least_ratio > 0) {
        const bool met = ratio >= target.least_ratio;
        all_met = all_met && met;
        std::printf("   target >= %.0fx: %s", target.least_ratio, met ? "met" : "MISSED");
    }
    std::printf("\n");
}

void print_summary(const SummaryReporter& reporter) {
    const vga::CodePath fast = vga::fastest_code_path();
    const std::string fast_path(vga::code_path_name(fast));
    std::printf("\nSummary: plain against the %s path (the default on this machine), one run\n",
                fast_path.c_str());
    std::printf("%-22s %14s %14s %9s\n", "per frame or run", "plain", fast_path.c_str(), "ratio");
    bool all_met = true;
    const struct {
        std::string_view name;
        int frames;
        int pixels;
        double least_ratio;
    } effects[] = {{"circles", 340, 230 * 200, 0},
                   {"smear", 64, vga::visible_bytes, 10},
                   {"rotozoom", 254, vga::visible_bytes, 0},
                   {"sort_wipe", 321, vga::visible_bytes, 10},
                   {"burn", 1100, vga::visible_bytes, 0}};
    for (const auto& effect : effects) {
        print_ratio(reporter,
                    {effect.name, effect_benchmark_name(effect.name, vga::CodePath::plain),
                     effect_benchmark_name(effect.name, fast), 1e6, "us",
                     static_cast<double>(effect.frames), effect.least_ratio,
                     static_cast<double>(effect.pixels)},
                    all_met);
    }
    for (std::string_view program : {"intro", "burn"}) {
        const std::string what = "whole run " + std::string(program);
        print_ratio(reporter,
                    {what, run_benchmark_name(program, vga::CodePath::plain),
                     run_benchmark_name(program, fast), 1e3, "ms", 1, 5},
                    all_met);
    }
    // How many times the store bound the fast whole run may take.
    const struct {
        std::string_view program;
        double most;
    } store_bounds[] = {{"intro", 4}, {"burn", 2.5}};
    for (const auto& bound : store_bounds) {
        const auto run = reporter.seconds(run_benchmark_name(bound.program, fast));
        const auto store = reporter.seconds(store_bound_benchmark_name(bound.program));
        if (!run || !store) continue;
        const double ratio = *run / *store;
        const bool met = ratio <= bound.most;
        all_met = all_met && met;
        std::printf("%-22s %10.2f ms %10.2f ms %8.1fx   target <= %.1fx: %s\n",
                    ("store bound " + std::string(bound.program)).c_str(), *store * 1e3, *run * 1e3,
                    ratio, bound.most, met ? "met" : "MISSED");
    }
    for (std::string_view program : {"intro", "burn"}) {
        const std::string name = std::string(program);
        const std::string first = "first_boundary/" + name + "/";
        print_ratio(reporter,
                    {"first boundary " + name, first + "plain", first + fast_path, 1e3, "ms", 1, 0},
                    all_met);
        if (const auto exec = reporter.seconds("exec_to_first_boundary/" + name)) {
            const bool met = *exec < 0.010;
            all_met = all_met && met;
            std::printf("%-22s %25.2f ms (median)     target < 10 ms: %s\n",
                        ("exec to first " + name).c_str(), *exec * 1e3, met ? "met" : "MISSED");
        }
    }
    const double refresh_ms = 1e3 / player::mode_13h_refresh.hz();
    for (std::string_view program : {"intro", "burn"}) {
        for (const int back : seek_distances) {
            const auto seek = reporter.seconds(seek_benchmark_name(program, back));
            if (!seek) continue;
            const bool met = *seek * 1e3 < refresh_ms;
            all_met = all_met && met;
            std::printf(
                "%-22s %25.2f ms              target < %.2f ms: %s\n",
                ("seek " + std::string(program) + " " + std::to_string(back) + " back").c_str(),
                *seek * 1e3, refresh_ms, met ? "met" : "MISSED");
        }
    }
    std::printf("%s\n", all_met ? "Every target is met." : "Some target is MISSED.");
}

} // namespace

} // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::register_effect_benchmarks();
    bench::register_program_benchmarks();
    bench::register_seek_benchmarks();
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::print_summary(reporter);
    benchmark::Shutdown();
    return 0;
}
