#pragma once

#include "player/picture/picture.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace player {

enum class ColourDepth : uint8_t { true_colour, xterm_256 };

// The characters the terminal's locale shows: UTF-8, or ASCII alone. Cells are half blocks, two
// picture rows in each, or with ASCII spaces on their background colour, one row in each.
enum class Charset : uint8_t { utf8, ascii };

// The entry of the xterm 256-colour palette (its 6 x 6 x 6 cube and grey ramp, 16 to 255)
// nearest to an 8-bit colour. Entries 0 to 15 are left out: each terminal chooses its own.
uint8_t xterm_256_index(uint8_t red, uint8_t green, uint8_t blue);

// Turns pictures of two pixel rows per text row into the escapes that bring a terminal from
// the last picture encoded to the next one. Only cells whose colours changed are sent; runs of
// unchanged cells are skipped with cursor moves, and colours already set are not set again.
// A cell of two colours is a half block; a cell of one colour a space, on its own background,
// so that where a font's block does not fill its cell, no older colour shows around it.
class TerminalEncoder {
  public:
    explicit TerminalEncoder(ColourDepth depth, Charset charset = Charset::utf8)
        : depth_(depth), charset_(charset) {}

    // `canvas` is columns wide and 2 * rows tall (in ASCII, a cell shows its upper pixel). The
    // result, one synchronized update, is empty when nothing changed.
    std::string encode(const RgbImage& canvas);

    // The terminal no longer shows the last picture (cleared, resized, its colours reset): send
    // every cell, with its colours, next.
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

    // What follows "38;" or "48;": "2;R;G;B", or "5;N".
    struct ColourText {
        static constexpr TerminalColour none = 0xFFFFFFFF; // no colour has this value
        TerminalColour colour = none;
        uint8_t size = 0;
        std::array<char, 13> text{};
    };

    TerminalColour terminal_colour(const uint8_t* rgb) const;
    // Made once for each colour seen: a picture has at most 256, and a run few more.
    std::string_view colour_text(TerminalColour colour);
    std::size_t colour_length(TerminalColour colour);
    void append_colour(std::string& out, bool foreground, TerminalColour colour);
    // Draws the cell from the given attributes, with the glyph that needs the fewest colour
    // changes, and returns the bytes it takes; with no `out`, only counts them.
    std::size_t draw(const Cell& cell, Attributes& attributes, std::string* out);

    ColourDepth depth_;
    Charset charset_;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<Cell> shown_; // empty: the terminal's content is unknown
    Attributes attributes_;
    static constexpr int colour_text_bits = 10;
    std::array<ColourText, std::size_t{1} << colour_text_bits> colour_texts_{};
    std::size_t last_size_ = 0; // of the last update, to reserve as much for the next
};

} // namespace player
