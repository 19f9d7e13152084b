/*
 * Defines the constant records for the two programs, each pairing a name and boundary count with a
 * function that builds a fresh program.
 */
#include "player/programs.h"

#include "burn/burn.h"
#include "intro/intro.h"

namespace player {

const Demo intro_demo{"intro", intro::boundary_count, [](vga::Path path) {
                          return std::unique_ptr<vga::Program>(new intro::Intro(path));
                      }};
const Demo burn_demo{"burn", burn::boundary_count, [](vga::Path path) {
                         return std::unique_ptr<vga::Program>(new burn::Burn(path));
                     }};

} // namespace player
