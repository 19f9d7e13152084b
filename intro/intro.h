#pragma once

#include "display/program.h"
#include "intro/circles.h"
#include "intro/rotozoom.h"
#include "intro/smear.h"
#include "intro/sort_wipe.h"

#include <optional>

namespace intro {

constexpr int boundary_count = 340 + 64 + 254 + 321;

// The intro's run sequence: the one place that orders its phases.
class Intro final : public vga::Program {
  public:
    std::optional<vga::FrameInfo> advance(vga::Machine& machine) override;

  private:
    enum class Stage : uint8_t { start, circles, smear, rotozoom, sort_wipe, ended };

    std::optional<vga::FrameInfo> boundary(vga::Phase phase);
    void write_credits(vga::Machine& machine) const;

    Stage stage_ = Stage::start;
    int boundaries_ = 0;
    std::optional<RingTables> tables_;
    Circles circles_;
    Smear smear_;
    Rotozoom rotozoom_;
    SortWipe sort_wipe_;
};

} // namespace intro
