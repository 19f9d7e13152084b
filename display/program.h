#pragma once

#include "display/machine.h"

#include <memory>
#include <optional>
#include <string_view>

namespace vga {

enum class Phase : uint8_t { circles, smear, rotozoom, sort_wipe, burn };

std::string_view phase_name(Phase phase);

// A frame or pass boundary: the picture in the machine is complete and may be shown.
struct FrameInfo {
    Phase phase = Phase::circles;
    int number = 0; // counts from 1 across the whole run
};

// A program pulled boundary by boundary; advance returns nothing once it has ended.
class Program {
  public:
    virtual ~Program() = default;
    virtual std::optional<FrameInfo> advance(Machine& machine) = 0;
    // A program in the same state, which goes on exactly as this one would.
    virtual std::unique_ptr<Program> clone() const = 0;
};

} // namespace vga
