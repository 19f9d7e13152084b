#pragma once

#include "display/code_path.h"
#include "display/program.h"

#include <memory>
#include <string_view>

namespace player {

// One of the two programs, as the player knows it before running it.
struct Demo {
    std::string_view name;
    int boundary_count = 0;
    std::unique_ptr<vga::Program> (*make)(vga::CodePath code_path) = nullptr;
};

extern const Demo intro_demo;
extern const Demo burn_demo;

} // namespace player
