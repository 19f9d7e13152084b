// The monitor's picture (--crt), the CPU reference, one frame at the window's 960 x 720
// (--scale 3, 0x00RRGGBB) and at video's 1600 x 1200 (RGB), on the plain loops and the
// fastest path; and the tables a new size costs.
#include "bench/workloads.h"
#include "player/picture/crt.h"
#include "player/session/playback.h"

#include <benchmark/benchmark.h>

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
BENCHMARK(crt_tables)->Args({960, 720})->Args({1600, 1200})->Unit(benchmark::kMillisecond);
