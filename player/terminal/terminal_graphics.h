#pragma once

#include "player/options.h"
#include "player/terminal/picture_encoder.h"
#include "player/terminal/terminal_abilities.h"
#include "player/terminal/terminal_encoder.h"

#include <memory>
#include <string>
#include <vector>

namespace player {

// The one place where the viewer's questions and its way of drawing are chosen.

// A terminal multiplexer the viewer plays in, which answers for itself, not for the terminal it
// runs in, and passes no pictures in pixels on.
enum class Multiplexer : uint8_t {
    none,
    tmux,    // TMUX is set
    screen,  // STY is set
    unnamed, // TERM names screen or tmux, perhaps one on another machine
};

// What is known before anything is asked.
struct TerminalSetting {
    TerminalGraphics requested = TerminalGraphics::automatic;
    bool aspect = true;
    Multiplexer multiplexer = Multiplexer::none;
    bool true_colour_announced = false; // COLORTERM says so
    bool cell_from_size = false;        // the terminal reports its text area's pixels with its size
};

// The first questions; none where no answer would change anything. Inside a multiplexer only its
// name and device attributes, which it answers itself.
std::vector<Question> first_questions(const TerminalSetting& setting);
// What to ask once the first device attributes are in, only what this terminal may answer (the
// sixel questions where sixel is offered, the true-colour question to a VT220 or later), ending
// with the device attributes again; none where nothing more counts.
std::vector<Question> further_questions(const TerminalSetting& setting,
                                        const TerminalAbilities& first);

// 24-bit colour where COLORTERM says so, inside tmux (which turns it into what the terminal it
// runs in shows), or where the terminal kept a 24-bit colour as given; else the 256 colours.
ColourDepth choose_colour_depth(const TerminalSetting& setting, const TerminalAbilities& abilities);

// The size of a character cell in pixels: from the text area's pixels the terminal reports with
// its size (which follow a resize or a new font; xterm's include a border narrower than a
// cell, which the division drops), else from its answer; zero where neither says, or where what
// they say puts the text area beyond the largest screen.
Size cell_pixels(int columns, int rows, Size text_pixels, const TerminalAbilities& abilities);

struct GraphicsChoice {
    TerminalGraphics graphics = TerminalGraphics::blocks;
    std::string refusal; // why the one asked for cannot be used here; empty when it can
};

// By default kitty's protocol (exact colours) where the terminal answers its query, else sixel
// where it offers sixel with 256 colour registers and takes an image of the picture's size, else
// half blocks (always inside a multiplexer); both need the cell size. One asked for by name is
// used unless the terminal says it cannot work, or a multiplexer would not pass it on.
GraphicsChoice choose_graphics(const TerminalSetting& setting, const TerminalAbilities& abilities,
                               const TerminalGeometry& geometry);

// Terminals known to keep every sixel image until something covers it, so that only the rows
// that changed need sending (xterm keeps only its last 16 images, and shows no others once it
// redraws).
bool keeps_sixel_images(std::string_view terminal_name);

std::unique_ptr<PictureEncoder> make_picture_encoder(TerminalGraphics graphics,
                                                     const TerminalAbilities& abilities,
                                                     bool aspect, ColourDepth depth,
                                                     Charset charset);

} // namespace player
