#pragma once

#include "display/code_path.h"
#include "display/program.h"
#include "intro/circles.h"
#include "intro/circles_fast.h"
#include "intro/rotozoom.h"
#include "intro/smear.h"
#include "intro/smear_fast.h"
#include "intro/sort_wipe.h"

#include <array>
#include <optional>

namespace intro {

// The boundaries of each phase in run order: circles, smear, rotozoom, sort wipe.
constexpr std::array<int, 4> phase_lengths{340, Smear::pass_count, Rotozoom::fade_end - 1,
                                           SortWipe::pass_count};
constexpr int boundary_count =
    phase_lengths[0] + phase_lengths[1] + phase_lengths[2] + phase_lengths[3];

// The intro's run sequence: the one place that orders its phases.
class Intro final : public vga::Program {
  public:
    // Every path computes the same run; the plain one draws with the effects' plain loops.
    explicit Intro(vga::CodePath code_path = vga::fastest_code_path()) : code_path_(code_path) {}

    std::optional<vga::FrameInfo> advance(vga::Machine& machine) override;
    std::unique_ptr<vga::Program> clone() const override { return std::make_unique<Intro>(*this); }

  private:
    enum class Stage : uint8_t { start, circles, smear, rotozoom, sort_wipe, ended };

    std::optional<vga::FrameInfo> boundary(vga::Phase phase);
    void write_credits(vga::Machine& machine) const;
    bool draw_circles(vga::Machine& machine);
    bool draw_smear(vga::Machine& machine);
    bool draw_rotozoom(vga::Machine& machine);
    bool draw_sort_wipe(vga::Machine& machine);

    vga::CodePath code_path_;
    Stage stage_ = Stage::start;
    int boundaries_ = 0;
    std::optional<RingTables> tables_;    // the plain path's
    const RingRows* ring_rows_ = nullptr; // the fast paths', shared by every run
    SmearBlocks smear_blocks_;
    Circles circles_;
    Smear smear_;
    Rotozoom rotozoom_;
    SortWipe sort_wipe_;
};

} // namespace intro
