#pragma once

#include "display/code_path.h"
#include "display/machine.h"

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

// Benchmark names: "effect/NAME/PATH", "run/PROGRAM/PATH", "first_boundary/PROGRAM/PATH" and
// "exec_to_first_boundary/PROGRAM".
std::string effect_benchmark_name(std::string_view effect, vga::CodePath code_path);
std::string run_benchmark_name(std::string_view program, vga::CodePath code_path);

void register_effect_benchmarks();
void register_program_benchmarks();

} // namespace bench
