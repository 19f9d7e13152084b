#pragma once

#include "display/code_path.h"
#include "display/program.h"

#include <array>
#include <cstdint>

namespace burn {

constexpr int boundary_count = 1100;

// The tables folded through burn_sine, built at start.
struct FoldTables {
    std::array<int16_t, 320> fold_sine{};
    std::array<int16_t, 320> fold_cosine{};

    FoldTables();
};

// The height of block (j, k) in the frame drawn at time t.
int16_t block_v(const FoldTables& tables, int16_t t, int j, int k);

// What a 2 x 2 block becomes for a given v: black, a fire colour, or unchanged.
std::optional<uint8_t> block_value(int16_t v);

void load_fire_palette(vga::Machine& machine);

// A burning front sweeping diagonally across the screen at half resolution.
struct BurnEffect {
    static constexpr int16_t last_t = 550;

    int16_t t = -550;

    // Draws the next frame; false once all 1,100 are drawn.
    bool draw_frame(vga::Machine& machine, const FoldTables& tables);
};

class Burn final : public vga::Program {
  public:
    // Every path computes the same run; the plain one draws with the effect's plain loop.
    explicit Burn(vga::CodePath code_path = vga::fastest_code_path()) : code_path_(code_path) {}

    std::optional<vga::FrameInfo> advance(vga::Machine& machine) override;
    std::unique_ptr<vga::Program> clone() const override { return std::make_unique<Burn>(*this); }

  private:
    enum class Stage : uint8_t { start, burning, ended };

    bool draw_frame(vga::Machine& machine);

    vga::CodePath code_path_;
    Stage stage_ = Stage::start;
    int boundaries_ = 0;
    std::optional<FoldTables> tables_;
    BurnEffect effect_;
};

} // namespace burn
