// Going back in a playback that has run ahead, from the states it keeps: one boundary, one
// second and 500 boundaries back from boundary 900 of each program.
#include "bench/workloads.h"
#include "player/session/playback.h"

#include <benchmark/benchmark.h>

namespace bench {

std::string seek_benchmark_name(std::string_view program, int back) {
    return "seek_back/" + std::string(program) + "/" + std::to_string(back);
}

namespace {

constexpr int seek_from = 900;

void seek_back(benchmark::State& state, const player::Demo& demo, int back) {
    player::Playback playback(demo);
    for (auto _ : state) {
        state.PauseTiming();
        playback.seek(seek_from);
        state.ResumeTiming();
        benchmark::DoNotOptimize(playback.seek(seek_from - back));
    }
}

} // namespace

void register_seek_benchmarks() {
    for (const player::Demo* demo : {&player::intro_demo, &player::burn_demo}) {
        for (const int back : seek_distances) {
            benchmark::RegisterBenchmark(
                seek_benchmark_name(demo->name, back).c_str(),
                [demo, back](benchmark::State& s) { seek_back(s, *demo, back); })
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace bench
