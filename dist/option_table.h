#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dist {

// One option as dist/options.txt describes it.
struct DocumentedOption {
    std::vector<std::string> names; // "-h", "--help"
    std::string value;              // as --help shows it ("N|max", "[RUNS]"); empty for a flag
    bool value_optional = false;    // [RUNS]: the value may be left out
    std::vector<std::string> words; // the value's words typed as they are: max, png, text
    bool completes_files = false;
    std::string file_pattern; // "*.png", or empty for any file
    std::vector<std::string> description;

    // The value's words in capitals, which stand for what the user writes: N, FILE, A and B.
    std::vector<std::string> placeholders() const;
    // The description's first sentence, as the completions show it.
    std::string summary() const;
};

struct OptionGroup {
    std::string heading;
    std::vector<DocumentedOption> options;
};

// The groups of options in the text of dist/options.txt; a line it cannot read throws
// std::runtime_error naming the line.
std::vector<OptionGroup> parse_option_table(std::string_view text);

} // namespace dist
