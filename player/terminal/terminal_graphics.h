#pragma once

#include "player/options.h"
#include "player/terminal/picture_encoder.h"
#include "player/terminal/terminal_abilities.h"
#include "player/terminal/terminal_encoder.h"

#include <memory>
#include <string>

namespace player {

// The one place where the viewer's way of drawing is chosen.

// Whether to ask the terminal what it can do: not for half blocks, and not by default inside
// tmux or screen, which answer for themselves and do not pass pictures through reliably.
bool asks_terminal(TerminalGraphics requested, bool in_multiplexer);

// The size of a character cell in pixels: from the text area's pixels the terminal reports with
// its size (which follow a resize or a new font; xterm's include a border narrower than a
// cell, which the division drops), else from its answer; zero where neither says.
Size cell_pixels(int columns, int rows, Size text_pixels, const TerminalAbilities& abilities);

struct GraphicsChoice {
    TerminalGraphics graphics = TerminalGraphics::blocks;
    std::string refusal; // why the one asked for cannot be used here; empty when it can
};

// By default kitty's protocol (exact colours) where the terminal answers its query, else sixel
// where it offers sixel with 256 colour registers, else half blocks; both need the cell size.
// One asked for by name is used unless the terminal says it cannot work.
GraphicsChoice choose_graphics(TerminalGraphics requested, const TerminalAbilities& abilities,
                               Size cell);

// Terminals known to keep every sixel image until something covers it, so that only the rows
// that changed need sending (xterm keeps only its last 16 images, and shows no others once it
// redraws).
bool keeps_sixel_images(std::string_view terminal_name);

std::unique_ptr<PictureEncoder> make_picture_encoder(TerminalGraphics graphics,
                                                     const TerminalAbilities& abilities,
                                                     bool aspect, ColourDepth depth);

} // namespace player
