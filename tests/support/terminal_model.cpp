/*
 * Models a text terminal as a grid of cells, each with a glyph and two colours. feed splits the
 * bytes into control sequences, line controls and UTF-8 characters; put writes a character at the
 * cursor in the current colours, and control_sequence moves the cursor, erases, or passes colour
 * changes to select_graphic_rendition. Colours therefore have to be selected before the glyphs or
 * the erase they apply to. halves then reads a cell back as an upper and a lower colour.
 */
#include "tests/support/terminal_model.h"

#include <algorithm>
#include <charconv>
#include <gtest/gtest.h>

namespace terminal_model {

namespace {

// There is at least one value even for empty parameters, so values[0] can be read unchecked; a
// field without a number gives 0.
std::vector<int> numbers(std::string_view parameters) {
    std::vector<int> values;
    std::size_t start = 0;
    while (start <= parameters.size()) {
        const std::size_t end = std::min(parameters.find(';', start), parameters.size());
        int value = 0;
        std::from_chars(parameters.data() + start, parameters.data() + end, value);
        values.push_back(value);
        start = end + 1;
    }
    return values;
}

} // namespace

Colour rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return {Colour::Kind::rgb, uint32_t{red} << 16 | uint32_t{green} << 8 | blue};
}

Colour indexed(uint8_t index) {
    return {Colour::Kind::indexed, index};
}

Screen::Screen(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

// Column and row count from 0 and are not checked, so both must lie on the screen.
const Cell& Screen::cell(int column, int row) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
}

// An upper half block shows the foreground above the background, a lower one the reverse, and a
// full block the foreground twice. Any other glyph, a letter included, counts as background in
// both halves.
Halves Screen::halves(int column, int row) const {
    const Cell& shown = cell(column, row);
    if (shown.glyph == "\u2580") return {shown.foreground, shown.background};
    if (shown.glyph == "\u2584") return {shown.background, shown.foreground};
    if (shown.glyph == "\u2588") return {shown.foreground, shown.foreground};
    return {shown.background, shown.background};
}

void Screen::feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1b) {
            ASSERT_LT(i + 1, bytes.size()) << "escape cut short";
            ASSERT_EQ(bytes[i + 1], '[') << "only control sequences are expected";
            std::size_t end = i + 2;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
            ASSERT_LT(end, bytes.size()) << "control sequence cut short";
            control_sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
            i = end + 1;
        } else if (byte == '\n') {
            // A line feed also returns to column 0, and on the bottom row it stays there without
            // scrolling.
            cursor_column_ = 0;
            cursor_row_ = std::min(cursor_row_ + 1, rows_ - 1);
            ++i;
        } else if (byte == '\r') {
            cursor_column_ = 0;
            ++i;
        } else {
            ASSERT_GE(byte, 0x20) << "control character " << int(byte);
            // The lead byte gives the length: 0xe2, which starts the block glyphs, means three
            // bytes.
            const std::size_t length = byte < 0x80 ? 1 : byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : 2;
            ASSERT_LE(i + length, bytes.size()) << "UTF-8 character cut short";
            put(std::string(bytes.substr(i, length)));
            i += length;
        }
    }
}

void Screen::put(std::string glyph) {
    // Past the last column the cursor waits; a further glyph wraps to the next row.
    if (cursor_column_ >= columns_) {
        cursor_column_ = 0;
        cursor_row_ = std::min(cursor_row_ + 1, rows_ - 1);
    }
    Cell& target = cells_[static_cast<std::size_t>(cursor_row_ * columns_ + cursor_column_)];
    target = {std::move(glyph), foreground_, background_};
    // This may leave the cursor one past the last column. On 80 columns a glyph in column 79
    // leaves it at 80, and a carriage return still acts on the same row.
    ++cursor_column_;
    ++glyphs_written_;
}

void Screen::control_sequence(std::string_view parameters, char final_byte) {
    if (!parameters.empty() && parameters[0] == '?') return; // private modes: no picture change
    const std::vector<int> values = numbers(parameters);
    switch (final_byte) {
    case 'H':
        // A missing or zero number means 1, and positions beyond the screen are pulled to its
        // edge.
        cursor_row_ = std::clamp(std::max(values[0], 1) - 1, 0, rows_ - 1);
        cursor_column_ =
            std::clamp(std::max(values.size() > 1 ? values[1] : 1, 1) - 1, 0, columns_ - 1);
        break;
    case 'C':
        // A waiting cursor is pulled back too: from 80 on 80 columns it lands on 79.
        cursor_column_ = std::min(cursor_column_ + std::max(values[0], 1), columns_ - 1);
        break;
    case 'J':
        ASSERT_EQ(values[0], 2) << "only whole-screen clearing is expected";
        // Erased cells take the colours in force now, not the defaults.
        std::fill(cells_.begin(), cells_.end(), Cell{" ", foreground_, background_});
        break;
    case 'm':
        select_graphic_rendition(parameters);
        break;
    default:
        FAIL() << "unexpected control sequence ending in " << final_byte;
    }
}

// Empty parameters read as a single 0 and so reset both colours. Renditions apply from left to
// right, and those before a failing one remain in effect.
void Screen::select_graphic_rendition(std::string_view parameters) {
    const std::vector<int> values = numbers(parameters);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int value = values[i];
        if (value == 0) {
            foreground_ = background_ = {};
        } else if (value == 7) {
            // Reverse video: the viewer's status line, over no picture.
        } else if (value == 39) {
            foreground_ = {};
        } else if (value == 49) {
            background_ = {};
        } else if (value == 38 || value == 48) {
            Colour& target = value == 38 ? foreground_ : background_;
            ASSERT_LT(i + 1, values.size());
            if (values[i + 1] == 5) {
                ASSERT_LT(i + 2, values.size());
                target = indexed(static_cast<uint8_t>(values[i + 2]));
                // Stops on the last operand, as the loop's own step moves past it. The indexed
                // form takes three values in all, the RGB form five: in "38;2;1;2;3;49" the next
                // one read is 49.
                i += 2;
            } else {
                ASSERT_EQ(values[i + 1], 2);
                ASSERT_LT(i + 4, values.size());
                target =
                    rgb(static_cast<uint8_t>(values[i + 2]), static_cast<uint8_t>(values[i + 3]),
                        static_cast<uint8_t>(values[i + 4]));
                i += 4;
            }
        } else {
            FAIL() << "unexpected graphic rendition " << value;
        }
    }
}

} // namespace terminal_model
