#pragma once

#include "display/code_path.h"
#include "display/machine.h"
#include "player/picture/scale.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Memory to draw a width x height picture into, its rows without padding, as an export's.
template <class Pixel> class PixelTarget {
  public:
    PixelTarget(int width, int height)
        : bytes_(sizeof(Pixel) * static_cast<std::size_t>(width) *
                 static_cast<std::size_t>(height)),
          area_{bytes_.data(), static_cast<std::ptrdiff_t>(sizeof(Pixel)) * width, width, height} {}
    PixelTarget(const PixelTarget&) = delete;
    PixelTarget& operator=(const PixelTarget&) = delete;

    const player::PixelArea<Pixel>& area() const { return area_; }
    std::size_t size_bytes() const { return bytes_.size(); }

  private:
    std::vector<uint8_t> bytes_;
    player::PixelArea<Pixel> area_;
};

// How far back the seek benchmarks go: a step, a second and 500 boundaries.
constexpr std::array<int, 3> seek_distances{1, 70, 500};

// Benchmark names: "effect/NAME/PATH", "run/PROGRAM/PATH", "store_bound/PROGRAM",
// "first_boundary/PROGRAM/PATH", "exec_to_first_boundary/PROGRAM" and
// "seek_back/PROGRAM/BOUNDARIES".
std::string effect_benchmark_name(std::string_view effect, vga::CodePath code_path);
std::string run_benchmark_name(std::string_view program, vga::CodePath code_path);
std::string store_bound_benchmark_name(std::string_view program);
std::string seek_benchmark_name(std::string_view program, int back);

void register_effect_benchmarks();
void register_program_benchmarks();
void register_seek_benchmarks();

} // namespace bench
