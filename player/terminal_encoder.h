#pragma once

#include "player/picture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace player {

enum class ColourDepth : uint8_t { true_colour, xterm_256 };

// The entry of the xterm 256-colour palette (its 6 x 6 x 6 cube and grey ramp, 16 to 255)
// nearest to an 8-bit colour. Entries 0 to 15 are left out: each terminal chooses its own.
uint8_t xterm_256_index(uint8_t red, uint8_t green, uint8_t blue);

// Turns pictures of two pixel rows per text row into the escapes that bring a terminal from
// the last picture encoded to the next one. Only cells whose colours changed are sent; runs of
// unchanged cells are skipped with cursor moves, and colours already set are not set again.
// A cell of two colours is a half block; a cell of one colour a space or a full block.
class TerminalEncoder {
  public:
    explicit TerminalEncoder(ColourDepth depth) : depth_(depth) {}

    // `canvas` is columns wide and 2 * rows tall. The result, one synchronized update, is empty
    // when nothing changed.
    std::string encode(const RgbImage& canvas);

    // The terminal no longer shows the last picture (cleared, resized): send every cell next.
    void forget();

  private:
    // A colour as the terminal receives it: 0xRRGGBB, or a 256-colour index.
    using TerminalColour = uint32_t;
    struct Cell {
        TerminalColour top = 0;
        TerminalColour bottom = 0;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    struct Attributes {
        std::optional<TerminalColour> foreground;
        std::optional<TerminalColour> background;
    };

    TerminalColour terminal_colour(const uint8_t* rgb) const;
    std::size_t colour_length(TerminalColour colour) const;
    void append_colour(std::string& out, bool foreground, TerminalColour colour) const;
    // Draws the cell from the given attributes, with the glyph that needs the fewest colour
    // changes, and returns the bytes it takes; with no `out`, only counts them.
    std::size_t draw(const Cell& cell, Attributes& attributes, std::string* out) const;

    ColourDepth depth_;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<Cell> shown_; // empty: the terminal's content is unknown
    Attributes attributes_;
};

} // namespace player
