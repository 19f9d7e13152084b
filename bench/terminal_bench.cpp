// Bytes the terminal viewer sends per boundary at 160 x 50 cells when every boundary is shown in
// turn, through the changed-cells rule, for each program and colour depth.

#include "player/session/playback.h"
#include "player/terminal/terminal_canvas.h"
#include "player/terminal/terminal_encoder.h"

#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr int columns = 160;
constexpr int rows = 50;
constexpr std::size_t budget_bytes = 40 * 1024;

void terminal_bytes_per_frame(benchmark::State& state, const player::Demo& demo,
                              player::ColourDepth depth) {
    std::size_t total = 0;
    std::size_t largest = 0;
    int frames = 0;
    int over_budget = 0;
    for (auto _ : state) {
        player::Playback playback(demo);
        player::TerminalEncoder encoder(depth);
        total = largest = 0;
        frames = over_budget = 0;
        while (playback.seek(playback.computed() + 1) && !playback.ended()) {
            const std::size_t bytes =
                encoder.encode(player::terminal_canvas(playback.machine(), columns, rows, true))
                    .size();
            total += bytes;
            largest = std::max(largest, bytes);
            over_budget += bytes > budget_bytes;
            ++frames;
        }
    }
    state.counters["mean_bytes"] = static_cast<double>(total) / frames;
    state.counters["largest_bytes"] = static_cast<double>(largest);
    state.counters["frames_over_40KiB"] = over_budget;
}

} // namespace

BENCHMARK_CAPTURE(terminal_bytes_per_frame, intro_24_bit, player::intro_demo,
                  player::ColourDepth::true_colour)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(terminal_bytes_per_frame, intro_256, player::intro_demo,
                  player::ColourDepth::xterm_256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(terminal_bytes_per_frame, burn_24_bit, player::burn_demo,
                  player::ColourDepth::true_colour)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(terminal_bytes_per_frame, burn_256, player::burn_demo,
                  player::ColourDepth::xterm_256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
