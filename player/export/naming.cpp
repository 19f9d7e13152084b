/*
 * Turns an export's target into a format and into the names of its numbered PNG files. The format
 * comes from the option first, then from "-", a folder or the extension; a PNG target that is a
 * folder or holds a conversion becomes a NumberPattern. Its methods build file names and recognise
 * them again, so name() and names() must agree on how a number is written. Nothing is stored
 * between calls, but the file system is asked whether a target is a folder, so the answer changes
 * once that folder exists.
 */
#include "player/export/naming.h"

#include "player/os/failure.h"

#include <algorithm>
#include <sys/stat.h>

namespace player {

namespace {

constexpr int max_number_width = 9;

[[noreturn]] void refuse_pattern(std::string_view text, const std::string& why) {
    throw Failure("'" + std::string(text) + "': " + why +
                      " (a number pattern holds one %d or %0Nd; write %% for a '%')",
                  usage_status);
}

// A path that does not exist is no folder, so a folder still to be made is recognised only by its
// trailing slash.
bool is_folder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string lower_extension(const std::string& target) {
    const auto slash = target.rfind('/');
    const auto dot = target.rfind('.');
    // A dot before the last slash belongs to a folder: "out.d/clip" has no extension,
    // "out.d/clip.PNG" gives "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = target.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

std::string NumberPattern::name(int number) const {
    std::string digits = std::to_string(number);
    // With width 4, 7 becomes "0007" and 12345 stays whole; width 0 never pads.
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return prefix + digits + suffix;
}

std::string NumberPattern::text_name() const {
    return prefix + "text" + suffix;
}

bool NumberPattern::names(std::string_view file) const {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole prefix is kept.
    const std::string start = prefix.substr(prefix.rfind('/') + 1);
    // The size test demands at least one character in the number's place. It also stops prefix and
    // suffix from matching the same characters, which would make the length below wrap around.
    if (!file.starts_with(start) || !file.ends_with(suffix) ||
        file.size() <= start.size() + suffix.size())
        return false;
    const std::string_view middle =
        file.substr(start.size(), file.size() - start.size() - suffix.size());
    return middle == "text" ||
           std::all_of(middle.begin(), middle.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string NumberPattern::folder() const {
    const auto slash = prefix.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : prefix.substr(0, slash);
}

std::optional<NumberPattern> parse_number_pattern(std::string_view text) {
    if (text.find('%') == std::string_view::npos) return std::nullopt;
    NumberPattern pattern;
    bool converted = false;
    // Literal text goes to the prefix until the conversion is met, then to the suffix.
    std::string* part = &pattern.prefix;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *part += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        int width = 0;
        if (end < text.size() && text[end] == '0') {
            ++end;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
                width = 10 * width + (text[end] - '0');
                // Tested after each digit, so a long run of digits is refused before it can
                // overflow: "%012d" stops at 12.
                if (width > max_number_width) refuse_pattern(text, "the number is too wide");
                ++end;
            }
            if (width == 0) refuse_pattern(text, "'%0' needs a width");
        }
        if (end >= text.size() || text[end] != 'd')
            refuse_pattern(text, "only %d and %0Nd are understood");
        if (converted) refuse_pattern(text, "more than one number");
        converted = true;
        pattern.width = width;
        part = &pattern.suffix;
        // The loop's own increment then steps past the 'd'.
        i = end;
    }
    if (!converted) return std::nullopt;
    // folder() and names() look for the slash in the prefix alone, so the suffix must hold none.
    if (pattern.suffix.find('/') != std::string::npos)
        refuse_pattern(text, "the number must be in the file name, not a folder");
    return pattern;
}

ExportFormat choose_export_format(const std::string& target, const std::string& format_option) {
    // A known format here wins over whatever the target's name says.
    if (const auto format = export_format_named(format_option)) return *format;
    if (target == "-") return ExportFormat::rgb;
    if (target.ends_with('/') || is_folder(target)) return ExportFormat::png;
    if (const auto format = export_format_named(lower_extension(target))) return *format;
    throw Failure("cannot tell the format of '" + target +
                      "' from its name; choose one with --format " + export_format_names("|", "|"),
                  usage_status);
}

std::optional<NumberPattern> png_file_pattern(const std::string& target) {
    // A folder's own name is not parsed, so a '%' in it stays as it is.
    if (!target.ends_with('/') && !is_folder(target)) return parse_number_pattern(target);
    std::string folder = target;
    if (!folder.ends_with('/')) folder += '/';
    return NumberPattern{folder, 4, ".png"};
}

bool is_video(ExportFormat format) {
    return format == ExportFormat::mp4 || format == ExportFormat::webm ||
           format == ExportFormat::mkv || format == ExportFormat::mov;
}

} // namespace player
