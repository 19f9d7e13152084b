#pragma once

#include "display/path.h"
#include "display/program.h"

#include <memory>
#include <string_view>

namespace player {

// What the player needs to know of a program before running it.
struct ProgramSpec {
    std::string_view name;
    int boundary_count = 0;
    std::unique_ptr<vga::Program> (*make)(vga::Path path) = nullptr;
};

extern const ProgramSpec intro_spec;
extern const ProgramSpec burn_spec;

} // namespace player
