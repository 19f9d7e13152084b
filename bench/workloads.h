#pragma once

#include "display/code_path.h"
#include "display/machine.h"

#include <array>
#include <string>
#include <string_view>

namespace bench {

// Each effect as the run meets it: its starting picture, frame count and the pixels one frame
// computes.
struct EffectWorkload {
    std::string_view name;
    int frames = 0;
    int pixels_per_frame = 0;
};

// The intro's rotozoom at its widest, every pixel of every row different: the picture the
// scaler and the monitor's picture are timed on.
const vga::Machine& widest_rotozoom();

// How far back the seek benchmarks go: a step, a second and 500 boundaries.
constexpr std::array<int, 3> seek_distances{1, 70, 500};

// Benchmark names: "effect/NAME/PATH", "run/PROGRAM/PATH", "first_boundary/PROGRAM/PATH",
// "exec_to_first_boundary/PROGRAM" and "seek_back/PROGRAM/BOUNDARIES".
std::string effect_benchmark_name(std::string_view effect, vga::CodePath code_path);
std::string run_benchmark_name(std::string_view program, vga::CodePath code_path);
std::string seek_benchmark_name(std::string_view program, int back);

void register_effect_benchmarks();
void register_program_benchmarks();
void register_seek_benchmarks();

} // namespace bench
