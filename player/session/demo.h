#pragma once

#include "display/code_path.h"
#include "display/program.h"
#include "player/session/selection.h"

#include <memory>
#include <span>
#include <string_view>

namespace player {

// One of the two programs, as the player knows it before running it.
struct Demo {
    std::string_view name;
    int boundary_count = 0;
    // Whether the screen the program ends on holds any text (the intro's credits); the burn
    // program leaves a blank one.
    bool leaves_text_screen = false;
    std::unique_ptr<vga::Program> (*make)(vga::CodePath code_path) = nullptr;
    // The first boundary of each phase, in run order.
    std::span<const int> phase_starts;

    FrameSelection whole_run() const { return {1, boundary_count, true}; }
};

extern const Demo intro_demo;
extern const Demo burn_demo;

} // namespace player
