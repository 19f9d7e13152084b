#pragma once

#include "player/picture/layout.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace player {

// What a terminal says about the pictures it can show, when asked; what it leaves unsaid stays
// unknown.
struct TerminalAbilities {
    int device_attributes = 0;           // replies to the device attributes, asked last each time
    int terminal_class = 0;              // their first number: 1 a VT100, 62 a VT220, 64 a VT420
    bool sixel = false;                  // the device attributes list sixel graphics
    std::optional<int> colour_registers; // sixel colour registers
    std::optional<Size> sixel_limit;     // the largest sixel image it takes, in pixels
    bool kitty_graphics = false;         // it answered kitty's graphics query with OK
    std::optional<Size> cell_pixels;     // one character cell
    bool true_colour = false;            // it kept a 24-bit colour as given, read back
    std::string name;                    // as XTVERSION gives it: "XTerm(379)", "tmux 3.3a"
};

// What the viewer asks a terminal.
enum class Question : uint8_t {
    kitty_graphics,    // kitty's graphics query, of an image checked and never stored
    name,              // XTVERSION
    sixel_registers,   // XTSMGRAPHICS: the sixel colour registers
    sixel_limit,       // XTSMGRAPHICS: the largest sixel image
    cell_size,         // the size of a character cell in pixels
    true_colour,       // a 24-bit background set and read back (DECRQSS), then reset
    device_attributes, // the primary device attributes
};

// The escapes that ask the questions, in order. Every terminal answers the device attributes,
// and answers in order, so asked last, their reply says that the others have come or never will.
std::string asking(std::span<const Question> questions);

// What the replies read so far tell. Bytes that belong to no reply (the start of a reply still on
// its way, or keys) are passed over.
TerminalAbilities read_abilities(std::string_view replies);

} // namespace player
