// Bytes the terminal viewer sends per boundary when every boundary is shown in turn: half
// blocks at 160 x 50 cells through the changed-cells rule, for each program and colour depth;
// then each way of drawing with the picture at 640 x 480 on screen, with the time it takes to
// encode a boundary.

#include "player/session/playback.h"
#include "player/terminal/kitty_encoder.h"
#include "player/terminal/sixel_encoder.h"
#include "player/terminal/terminal_canvas.h"
#include "player/terminal/terminal_encoder.h"
#include "player/terminal/terminal_graphics.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>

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

namespace {

// Terminals where the picture is 640 x 480 pixels on screen (4:3 at twice 320 x 240).
struct PixelTerminal {
    player::TerminalGeometry geometry;
    std::function<std::unique_ptr<player::PictureEncoder>()> make;
};

// xterm's 6 x 13 cells, whole images each time (xterm keeps only its last 16).
const PixelTerminal sixel_xterm{
    {120, 42, {6, 13}}, [] {
        return std::make_unique<player::SixelEncoder>(true, player::Size{1000, 1000}, false);
    }};
// A terminal that keeps sixel images, to which only the text rows that changed are sent.
const PixelTerminal sixel_rows{
    {120, 42, {6, 13}}, [] {
        return std::make_unique<player::SixelEncoder>(true, player::Size{1000, 1000}, true);
    }};
// kitty's 9 x 18 cells.
const PixelTerminal kitty{{110, 32, {9, 18}},
                          [] { return std::make_unique<player::KittyEncoder>(true); }};
// Half blocks in 80 x 30 cells of 8 x 16 pixels: 640 x 480, in 24-bit colour.
const PixelTerminal blocks{{80, 30, {8, 16}}, [] {
                               return player::make_picture_encoder(
                                   player::TerminalGraphics::blocks, {}, true,
                                   player::ColourDepth::true_colour, player::Charset::utf8);
                           }};

void terminal_640x480(benchmark::State& state, const player::Demo& demo,
                      const PixelTerminal& terminal) {
    std::size_t total = 0;
    std::size_t largest = 0;
    int frames = 0;
    std::chrono::steady_clock::duration encoding{};
    for (auto _ : state) {
        player::Playback playback(demo);
        const auto encoder = terminal.make();
        total = largest = 0;
        frames = 0;
        encoding = {};
        while (playback.seek(playback.computed() + 1) && !playback.ended()) {
            const auto start = std::chrono::steady_clock::now();
            const std::size_t bytes =
                encoder->encode(player::graphics_picture(playback.machine()), terminal.geometry)
                    .size();
            encoding += std::chrono::steady_clock::now() - start;
            total += bytes;
            largest = std::max(largest, bytes);
            ++frames;
        }
    }
    const double encode_ms = std::chrono::duration<double, std::milli>(encoding).count() / frames;
    state.counters["mean_bytes"] = static_cast<double>(total) / frames;
    state.counters["largest_bytes"] = static_cast<double>(largest);
    state.counters["encode_ms"] = encode_ms;
    // Of one core, to encode 70 boundaries a second.
    state.counters["core_percent_at_70"] = encode_ms * 70 / 10;
}

} // namespace

BENCHMARK_CAPTURE(terminal_640x480, intro_sixel, player::intro_demo, sixel_xterm)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(terminal_640x480, intro_sixel_rows, player::intro_demo, sixel_rows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(terminal_640x480, intro_kitty, player::intro_demo, kitty)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(terminal_640x480, intro_blocks, player::intro_demo, blocks)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(terminal_640x480, burn_sixel, player::burn_demo, sixel_xterm)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(terminal_640x480, burn_sixel_rows, player::burn_demo, sixel_rows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(terminal_640x480, burn_kitty, player::burn_demo, kitty)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(terminal_640x480, burn_blocks, player::burn_demo, blocks)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
