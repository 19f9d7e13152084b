#include "player/session/demo.h"

#include "burn/burn.h"
#include "intro/intro.h"

namespace player {

const Demo intro_demo{"intro", intro::boundary_count, true, [](vga::CodePath code_path) {
                          return std::unique_ptr<vga::Program>(new intro::Intro(code_path));
                      }};
const Demo burn_demo{"burn", burn::boundary_count, false, [](vga::CodePath code_path) {
                         return std::unique_ptr<vga::Program>(new burn::Burn(code_path));
                     }};

} // namespace player
