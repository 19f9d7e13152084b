// The monitor's picture (--crt), the CPU reference, one frame at the window's 960 x 720
// (--scale 3, 0x00RRGGBB) and at video's 1600 x 1200 (RGB), on the plain loops and the
// fastest path; every boundary of a whole run drawn over the one before as the window draws
// them, only what changed, at --scale 5 (1600 x 1200) and full screen at 1080 lines; and the
// tables a new size costs.
#include "bench/workloads.h"
#include "player/picture/crt.h"
#include "player/session/playback.h"

#include <benchmark/benchmark.h>
#include <map>
#include <vector>

namespace {

template <class Pixel> void crt_frame(benchmark::State& state, vga::CodePath code_path) {
    const bench::PixelTarget<Pixel> target(static_cast<int>(state.range(0)),
                                           static_cast<int>(state.range(1)));
    const player::PixelArea<Pixel>& area = target.area();
    const player::IndexedPicture picture = player::graphics_picture(bench::widest_rotozoom());
    player::CrtPainter painter;
    painter.draw(picture, area, code_path); // the tables, made once a size
    for (auto _ : state) {
        painter.draw(picture, area, code_path);
        benchmark::DoNotOptimize(area.bytes);
        benchmark::ClobberMemory();
    }
}

void crt_xrgb_fastest(benchmark::State& state) {
    crt_frame<uint32_t>(state, vga::fastest_code_path());
}
void crt_xrgb_plain(benchmark::State& state) {
    crt_frame<uint32_t>(state, vga::CodePath::plain);
}
void crt_rgb_fastest(benchmark::State& state) {
    crt_frame<player::Rgb>(state, vga::fastest_code_path());
}
void crt_rgb_plain(benchmark::State& state) {
    crt_frame<player::Rgb>(state, vga::CodePath::plain);
}

// Every boundary of a program's run, kept for drawing again and again.
const std::vector<player::IndexedImage>& run_pictures(const player::Demo& demo) {
    static std::map<const player::Demo*, std::vector<player::IndexedImage>> pictures;
    std::vector<player::IndexedImage>& run = pictures[&demo];
    if (run.empty()) {
        player::Playback playback(demo);
        for (int boundary = 1; boundary <= demo.boundary_count; ++boundary) {
            playback.seek(boundary);
            run.emplace_back().assign(player::graphics_picture(playback.machine()));
        }
    }
    return run;
}

// One iteration draws the whole run, one boundary after another, into one window's pixels;
// per_frame is a boundary's time.
void crt_changes(benchmark::State& state, const player::Demo& demo) {
    const bench::PixelTarget<uint32_t> target(static_cast<int>(state.range(0)),
                                              static_cast<int>(state.range(1)));
    const std::vector<player::IndexedImage>& run = run_pictures(demo);
    player::CrtPainter painter;
    painter.draw_changes(run.back().view(), target.area(), false); // the tables
    for (auto _ : state) {
        for (const player::IndexedImage& picture : run) {
            painter.draw_changes(picture.view(), target.area(), true);
            benchmark::ClobberMemory();
        }
    }
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(run.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void crt_changes_intro(benchmark::State& state) {
    crt_changes(state, player::intro_demo);
}
void crt_changes_burn(benchmark::State& state) {
    crt_changes(state, player::burn_demo);
}

void crt_tables(benchmark::State& state) {
    const player::Size output{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            player::crt_tables(output, {vga::screen_width, vga::screen_height}));
    }
}

} // namespace

BENCHMARK(crt_xrgb_fastest)->Args({960, 720})->Args({1600, 1200})->Unit(benchmark::kMillisecond);
BENCHMARK(crt_xrgb_plain)->Args({960, 720})->Args({1600, 1200})->Unit(benchmark::kMillisecond);
BENCHMARK(crt_rgb_fastest)->Args({960, 720})->Args({1600, 1200})->Unit(benchmark::kMillisecond);
BENCHMARK(crt_rgb_plain)->Args({960, 720})->Args({1600, 1200})->Unit(benchmark::kMillisecond);
BENCHMARK(crt_changes_intro)
    ->Args({1600, 1200})
    ->Args({1440, 1080})
    ->MinWarmUpTime(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(crt_changes_burn)
    ->Args({1600, 1200})
    ->Args({1440, 1080})
    ->MinWarmUpTime(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(crt_tables)->Args({960, 720})->Args({1600, 1200})->Unit(benchmark::kMillisecond);
