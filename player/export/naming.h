#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace player {

enum class ExportFormat : uint8_t { png, gif, webp, mp4, webm, mkv, mov, rgb, html };

struct NamedFormat {
    std::string_view name;
    ExportFormat format;
};

// Every export format by the name --format takes and a target's extension shows, in the order
// --help, the manual page and the completions list them: all of them read this table.
constexpr std::array<NamedFormat, 9> export_formats{{{"png", ExportFormat::png},
                                                     {"gif", ExportFormat::gif},
                                                     {"webp", ExportFormat::webp},
                                                     {"mp4", ExportFormat::mp4},
                                                     {"webm", ExportFormat::webm},
                                                     {"mkv", ExportFormat::mkv},
                                                     {"mov", ExportFormat::mov},
                                                     {"rgb", ExportFormat::rgb},
                                                     {"html", ExportFormat::html}}};

// The formats' names with `separator` between them, `last` before the last: "png|gif|...".
inline std::string export_format_names(std::string_view separator, std::string_view last) {
    std::string names;
    for (const NamedFormat& named : export_formats) {
        if (!names.empty()) names += &named == &export_formats.back() ? last : separator;
        names += named.name;
    }
    return names;
}

// The format of that name, if any.
inline std::optional<ExportFormat> export_format_named(std::string_view name) {
    for (const NamedFormat& named : export_formats) {
        if (named.name == name) return named.format;
    }
    return std::nullopt;
}

// A file name with one decimal number in it: prefix, the number zero-padded to `width`, suffix.
struct NumberPattern {
    std::string prefix;
    int width = 0;
    std::string suffix;

    std::string name(int number) const;
    // The text screen's file beside the numbered ones: the number's place says "text".
    std::string text_name() const;
    // Whether a file name in the folder is one of the set: a number of any width in the
    // number's place, or "text".
    bool names(std::string_view file) const;
    // The folder the numbered files go to, "." when the pattern names none.
    std::string folder() const;
};

// Reads "%d" or "%0Nd" (one conversion, "%%" for a literal '%'); nothing when `text` holds no
// '%' at all. Throws Failure (status 2) for any other use of '%'.
std::optional<NumberPattern> parse_number_pattern(std::string_view text);

// The format a target asks for: --format when given, else a folder (PNG) or the extension.
// Throws Failure (status 2) when neither says.
ExportFormat choose_export_format(const std::string& target, const std::string& format_option);

// Where PNG frames go: a folder (NNNN.png in it) or a name with a number pattern; nothing for
// the name of one file. Only a PNG target is read as a pattern; any other name is a plain name.
// Throws Failure (status 2) for a malformed pattern.
std::optional<NumberPattern> png_file_pattern(const std::string& target);

bool is_video(ExportFormat format);

} // namespace player
