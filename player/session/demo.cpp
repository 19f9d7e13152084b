/*
 * Defines the constant records of the two programs, with the boundary at which each phase begins
 * and a function that makes a fresh program for a code path.
 */
#include "player/session/demo.h"

#include "burn/burn.h"
#include "intro/intro.h"

namespace player {

namespace {

// Boundaries count from 1, and each start adds the length of the phase before: lengths of 10 and
// 20 would give 1, 11 and 31.
constexpr std::array<int, 4> intro_phase_starts = [] {
    std::array<int, 4> starts{1, 0, 0, 0};
    for (std::size_t i = 1; i < starts.size(); ++i)
        starts[i] = starts[i - 1] + intro::phase_lengths[i - 1];
    return starts;
}();
constexpr std::array<int, 1> burn_phase_starts{1};

} // namespace

const Demo intro_demo{"intro", intro::boundary_count, true,
                      [](vga::CodePath code_path) {
                          return std::unique_ptr<vga::Program>(new intro::Intro(code_path));
                      },
                      intro_phase_starts};
const Demo burn_demo{"burn", burn::boundary_count, false,
                     [](vga::CodePath code_path) {
                         return std::unique_ptr<vga::Program>(new burn::Burn(code_path));
                     },
                     burn_phase_starts};

} // namespace player
