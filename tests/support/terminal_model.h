#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Enough of a terminal to read back what the terminal viewer sends and what tmux's
// capture-pane prints: cursor positioning and forward moves, colours, clearing and UTF-8 glyphs.
namespace terminal_model {

struct Colour {
    enum class Kind : uint8_t { default_colour, rgb, indexed };
    Kind kind = Kind::default_colour;
    uint32_t value = 0; // 0xRRGGBB, or a 256-colour index
    friend bool operator==(const Colour&, const Colour&) = default;
};

Colour rgb(uint8_t red, uint8_t green, uint8_t blue);
Colour indexed(uint8_t index);

struct Cell {
    std::string glyph = " ";
    Colour foreground;
    Colour background;
};

// The colours the two halves of a cell show, whichever glyph draws them.
struct Halves {
    Colour top;
    Colour bottom;
    friend bool operator==(const Halves&, const Halves&) = default;
};

class Screen {
  public:
    Screen(int columns, int rows);

    // Escapes it does not know make it fail the test that feeds them.
    void feed(std::string_view bytes);

    const Cell& cell(int column, int row) const;
    Halves halves(int column, int row) const;
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int cursor_column() const { return cursor_column_; }
    int cursor_row() const { return cursor_row_; }
    // Glyphs written since the screen was made.
    int glyphs_written() const { return glyphs_written_; }

  private:
    void control_sequence(std::string_view parameters, char final_byte);
    void select_graphic_rendition(std::string_view parameters);
    void put(std::string glyph);

    int columns_;
    int rows_;
    std::vector<Cell> cells_;
    int cursor_column_ = 0;
    int cursor_row_ = 0;
    Colour foreground_;
    Colour background_;
    int glyphs_written_ = 0;
};

} // namespace terminal_model
