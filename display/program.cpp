/*
 * Turns a phase into its fixed lower-case name; a value outside the enumerators falls past the
 * switch and gives "".
 */
#include "display/program.h"

namespace vga {

std::string_view phase_name(Phase phase) {
    switch (phase) {
    case Phase::circles:
        return "circles";
    case Phase::smear:
        return "smear";
    case Phase::rotozoom:
        return "rotozoom";
    case Phase::sort_wipe:
        return "sort_wipe";
    case Phase::burn:
        return "burn";
    }
    return "";
}

} // namespace vga
