/*
 * Chooses the width of the help and lays out its paragraphs and its entries of tag and
 * description. Both layouts share one line breaker, which returns lines without indentation, so
 * callers subtract the indent from the width first and add the spaces afterwards. Widths are
 * unsigned: an indent larger than the width would wrap round to a huge limit.
 */
#include "player/app/help_text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace player {

namespace {

constexpr std::size_t default_width = 80;
constexpr std::size_t widest = 100;
constexpr std::size_t narrowest = 30;
constexpr std::size_t tag_indent = 2;
constexpr std::size_t below_indent = 6;
constexpr std::size_t least_beside = 30; // description columns worth keeping beside the tags

std::size_t width_from_environment() {
    const char* columns = std::getenv("COLUMNS");
    if (columns == nullptr) return 0;
    const std::string_view text(columns);
    std::size_t width = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
    // Zero means no usable width. The whole value must be a number, so "80x", an empty value and
    // one too large for size_t all give zero.
    return error == std::errc{} && end == text.data() + text.size() ? width : 0;
}

std::size_t terminal_width() {
    winsize size{};
    if (isatty(STDOUT_FILENO) == 0 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

// `text` in lines of at most `first_width` (the first) and `width` (the others), broken after
// any character of `breaks`; a space that ends a line is dropped.
std::vector<std::string> broken_lines(std::string_view text, std::size_t first_width,
                                      std::size_t width, std::string_view breaks) {
    std::vector<std::string> lines{""};
    auto close = [&lines] {
        std::string& line = lines.back();
        while (line.ends_with(' ')) line.pop_back();
    };
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t found = text.find_first_of(breaks, start);
        const std::size_t end = found == std::string_view::npos ? text.size() : found + 1;
        const std::string_view piece = text.substr(start, end - start);
        start = end;
        // The candidate is measured without trailing spaces, so a word that exactly fills the line
        // still fits. With a width of 5, "ab cd ef" becomes "ab cd" and "ef".
        std::string line = lines.back() + std::string(piece);
        while (line.ends_with(' ')) line.pop_back();
        // A piece too long for any line stays on the current one if that is empty, which avoids a
        // blank line before it.
        if (!lines.back().empty() && line.size() > (lines.size() == 1 ? first_width : width)) {
            close();
            lines.emplace_back();
        }
        lines.back() += piece;
    }
    close();
    return lines;
}

} // namespace

std::size_t help_width() {
    std::size_t width = width_from_environment();
    if (width == 0) width = terminal_width();
    if (width == 0) width = default_width;
    // The lower bound also keeps the subtraction in help_entry above zero: 30 less an indent of 6
    // leaves 24.
    return std::clamp(width, narrowest, widest);
}

std::string wrapped(std::string_view text, std::size_t first_indent, std::size_t indent,
                    std::size_t width) {
    std::string out;
    std::size_t shift = first_indent;
    for (const std::string& line : broken_lines(text, width - first_indent, width - indent, " |")) {
        out += std::string(shift, ' ') + line + '\n';
        shift = indent;
    }
    return out;
}

std::string help_entry(std::string_view tag, std::string_view description, std::size_t column,
                       std::size_t width) {
    // With a column of 24, a width of 54 or more puts descriptions beside the tags.
    const bool beside = width >= column + least_beside;
    const std::size_t text_indent = beside ? column : below_indent;
    const std::vector<std::string> tag_lines =
        broken_lines(tag, width - tag_indent, width - tag_indent - 2, "|");
    const std::vector<std::string> text_lines =
        broken_lines(description, width - text_indent, width - text_indent, " ");
    std::string out;
    std::size_t placed = 0;
    for (std::size_t i = 0; i < tag_lines.size(); ++i) {
        std::string line = std::string(i == 0 ? tag_indent : tag_indent + 2, ' ') + tag_lines[i];
        // Only the last tag line can share its line with the description, and at least two spaces
        // must separate them: for column 20, a line of 18 characters fits but one of 19 does not.
        if (i + 1 == tag_lines.size() && beside && !description.empty() &&
            line.size() + 2 <= column) {
            line.resize(column, ' ');
            line += text_lines.front();
            placed = 1;
        }
        out += line + '\n';
    }
    // Starts after the line already set beside the tag, if there was one.
    for (std::size_t i = placed; i < text_lines.size(); ++i)
        out += std::string(text_indent, ' ') + text_lines[i] + '\n';
    return out;
}

} // namespace player
