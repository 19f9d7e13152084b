// The one scaler at the sizes the players use: the window's 0x00RRGGBB at --scale 3 and at
// full HD, the exporters' RGB at the GIF and video sizes, indices for a PNG at 640 x 400.
// The window's size once more as the window draws it: after sleeping until the boundary is due.
#include "bench/workloads.h"
#include "player/picture/scale.h"
#include "player/session/pacing.h"
#include "player/session/playback.h"

#include <benchmark/benchmark.h>
#include <thread>

namespace bench {

const vga::Machine& widest_rotozoom() {
    static const player::Playback playback = [] {
        player::Playback at(player::intro_demo);
        at.seek(600);
        return at;
    }();
    return playback.machine();
}

} // namespace bench

namespace {

template <class Pixel>
void scale(benchmark::State& state, const std::array<Pixel, 256>& colours,
           bool after_sleep = false) {
    const bench::PixelTarget<Pixel> target(static_cast<int>(state.range(0)),
                                           static_cast<int>(state.range(1)));
    const player::PixelArea<Pixel>& area = target.area();
    const player::IndexedPicture picture = player::graphics_picture(bench::widest_rotozoom());
    for (auto _ : state) {
        if (after_sleep) {
            // The viewer's sleep between boundaries, long enough here for the target's memory
            // to leave caches that other work shares.
            state.PauseTiming();
            std::this_thread::sleep_for(player::mode_13h_refresh.time_of(1));
            state.ResumeTiming();
        }
        player::scale_nearest(picture, colours, area);
        benchmark::DoNotOptimize(area.bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(target.size_bytes()));
}

std::array<uint32_t, 256> grey_xrgb() {
    std::array<uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint32_t>(i * 65793);
    return colours;
}

void scale_xrgb(benchmark::State& state) {
    scale(state, grey_xrgb());
}

void scale_xrgb_after_sleep(benchmark::State& state) {
    scale(state, grey_xrgb(), true);
}

void scale_rgb(benchmark::State& state) {
    scale(state, player::palette_colours(bench::widest_rotozoom().palette));
}

void scale_indices(benchmark::State& state) {
    scale(state, player::index_colours());
}

} // namespace

BENCHMARK(scale_xrgb)->Args({960, 720})->Args({1440, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(scale_xrgb_after_sleep)->Args({960, 720})->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(scale_rgb)->Args({640, 480})->Args({1600, 1200})->Unit(benchmark::kMicrosecond);
BENCHMARK(scale_indices)->Args({640, 400})->Unit(benchmark::kMicrosecond);
