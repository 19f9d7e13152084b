#pragma once

#include "player/picture/layout.h"

#include <optional>
#include <string>
#include <string_view>

namespace player {

// What a terminal says about the pictures it can show, when asked; what it leaves unsaid stays
// unknown.
struct TerminalAbilities {
    bool answered = false;               // it answered the device attributes, asked last
    bool sixel = false;                  // the device attributes list sixel graphics
    std::optional<int> colour_registers; // sixel colour registers
    std::optional<Size> sixel_limit;     // the largest sixel image it takes, in pixels
    bool kitty_graphics = false;         // it answered kitty's graphics query with OK
    std::optional<Size> cell_pixels;     // one character cell
    std::string name;                    // as XTVERSION gives it: "XTerm(379)", "foot(1.13.1)"
};

// Every question in one write: kitty's graphics query, the terminal's name, its sixel colour
// registers and largest sixel image (XTSMGRAPHICS), the cell size in pixels, and last the
// primary device attributes. Every terminal answers those, and answers in order, so once their
// reply is in, the others have come or never will.
const std::string& ability_queries();

// What the replies read so far tell. Bytes that belong to no reply (keys typed meanwhile, or
// the start of a reply still on its way) are passed over.
TerminalAbilities read_abilities(std::string_view replies);

} // namespace player
