/*
 * Reads the option table line by line into groups of options, from which the manual page and the
 * shell completions are made. A line's first characters decide its kind: a heading opens a group,
 * a dash in the first column opens an option, and an indented line adds to the latest option.
 * Order therefore matters, as an option needs a heading before it and a description needs an
 * option. Helpers report mistakes as std::invalid_argument, and the main loop adds the line
 * number.
 */
#include "dist/option_table.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace dist {

namespace {

bool is_lower_word(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// Empty parts are dropped, so repeated separators count as one and an empty text gives no parts.
// At the last part `end` is npos and substr cuts the oversized length to what is left.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        const std::string_view part = text.substr(start, end - start);
        if (!part.empty()) parts.emplace_back(part);
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "--fps N|max" or "-h, --help": the names, then the value if any.
DocumentedOption parse_option_line(std::string_view line) {
    DocumentedOption option;
    std::string_view rest = line;
    // Each turn takes one name and goes on only if a comma follows. "-h, --help" yields both names
    // and returns at the end of the line; in "--fps N|max" no comma follows the name, so "N|max"
    // is left as the value.
    while (true) {
        const std::size_t end = rest.find_first_of(", ");
        option.names.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) return option;
        rest = trimmed(rest.substr(end));
        if (!rest.starts_with(',')) break;
        rest = trimmed(rest.substr(1));
    }
    if (rest.find(' ') != std::string_view::npos)
        throw std::invalid_argument("more than one value after the option's names");
    option.value = std::string(rest);
    std::string_view inner = rest;
    if (inner.starts_with('[') && inner.ends_with(']')) {
        option.value_optional = true;
        inner = inner.substr(1, inner.size() - 2);
    }
    // Only alternatives made wholly of lower-case letters and digits can be offered as typed:
    // "N|max" gives the single word max.
    for (const std::string& alternative : split(inner, '|')) {
        if (is_lower_word(alternative)) option.words.push_back(alternative);
    }
    return option;
}

void parse_completion(std::string_view what, DocumentedOption& option) {
    const std::vector<std::string> words = split(what, ' ');
    if (words.empty() || words[0] != "files")
        throw std::invalid_argument("'complete:' offers files only; a value's own words it offers "
                                    "without being told");
    if (words.size() > 2) throw std::invalid_argument("'complete: files' takes one pattern");
    option.completes_files = true;
    if (words.size() == 2) option.file_pattern = words[1];
}

} // namespace

std::vector<std::string> DocumentedOption::placeholders() const {
    std::vector<std::string> found;
    std::string word;
    // The added space ends a run of capitals that reaches the end of the value, so "N" is found as
    // well as the RUNS in "[RUNS]".
    for (const char c : value + ' ') {
        if (c >= 'A' && c <= 'Z') {
            word += c;
            continue;
        }
        if (!word.empty()) found.push_back(word);
        word.clear();
    }
    return found;
}

std::string DocumentedOption::summary() const {
    std::string paragraph;
    for (const std::string& line : description) paragraph += (paragraph.empty() ? "" : " ") + line;
    // The lines are joined first because a sentence may run over several. A full stop counts only
    // with a space after it, so "2.5" does not end the sentence.
    const std::size_t end = paragraph.find(". ");
    if (end != std::string::npos) return paragraph.substr(0, end);
    return paragraph.ends_with('.') ? paragraph.substr(0, paragraph.size() - 1) : paragraph;
}

std::vector<OptionGroup> parse_option_table(std::string_view text) {
    std::vector<OptionGroup> groups;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        try {
            if (trimmed(line).empty() || line.starts_with('#')) continue;
            if (line.starts_with("== ")) {
                groups.push_back({line.substr(3), {}});
                continue;
            }
            if (groups.empty()) throw std::invalid_argument("an option before any '== Heading'");
            std::vector<DocumentedOption>& options = groups.back().options;
            // The dash must be in the first column; an indented line that starts with an option's
            // name is description.
            if (line.starts_with('-')) {
                options.push_back(parse_option_line(trimmed(line)));
                continue;
            }
            if (!line.starts_with(' ') || options.empty())
                throw std::invalid_argument("expected '== Heading', an option or its description");
            const std::string_view content = trimmed(line);
            if (content.starts_with("complete:")) {
                parse_completion(content.substr(9), options.back());
            } else {
                options.back().description.emplace_back(content);
            }
        } catch (const std::invalid_argument& error) {
            throw std::runtime_error("line " + std::to_string(number) + ": " + error.what());
        }
    }
    for (const OptionGroup& group : groups) {
        for (const DocumentedOption& option : group.options) {
            // Checked after the loop, since a description may follow on later lines. An option has
            // at least one name by then, so names.back() is valid.
            if (option.description.empty())
                throw std::runtime_error(option.names.back() + " has no description");
        }
    }
    return groups;
}

} // namespace dist
