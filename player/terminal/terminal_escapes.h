#pragma once

#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace player {

// A synchronized update: terminals that know it show the frame whole, the others ignore it.
constexpr std::string_view begin_update = "\x1b[?2026h";
constexpr std::string_view end_update = "\x1b[?2026l";

constexpr std::string_view hide_cursor = "\x1b[?25l";
constexpr std::string_view show_cursor = "\x1b[?25h";

// The screen erased to black (xterm's colour 16, the black of its colour cube, which no theme
// changes), then the colours reset.
constexpr std::string_view clear_to_black = "\x1b[0;48;5;16m\x1b[2J\x1b[0m";

inline void append_decimal(std::string& out, int value) {
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

// The cursor to a cell, counted from 0.
inline std::string cursor_to(int row, int column) {
    std::string escape = "\x1b[";
    append_decimal(escape, row + 1);
    escape += ';';
    append_decimal(escape, column + 1);
    escape += 'H';
    return escape;
}

} // namespace player
