#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace player {

// How wide --help is written: COLUMNS where it holds a number, else the width of the terminal
// that standard output is, else 80; at most 100, as longer lines are hard to read, and at
// least 30.
std::size_t help_width();

// `text` wrapped at its spaces (and after a '|') into lines of at most `width`, each after `indent`
// spaces but the first, which follows `first_indent` (a word longer than a line stands alone on its
// own).
std::string wrapped(std::string_view text, std::size_t first_indent, std::size_t indent,
                    std::size_t width);

// One entry of a list such as "  --fps N|max   Boundaries shown per second ...": the tag (an
// option and its value, or keys) indented by two, the description wrapped from `column` beside
// it, or below it when the tag reaches the column. Where `width` leaves the description too
// little room beside tags, every description goes below its tag, indented by six.
std::string help_entry(std::string_view tag, std::string_view description, std::size_t column,
                       std::size_t width);

} // namespace player
