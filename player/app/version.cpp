/*
 * Puts together the text of --version from the build's constants and the code paths found at run
 * time.
 */
#include "player/app/version.h"

#include "display/code_path.h"
#include "player/app/build_info.h"

namespace player {

std::string version_text(std::string_view program_name) {
    std::string text = std::string(program_name) + " " + build::version + "\n";
    text += "commit: " + std::string(build::commit) + "\n";
    text += "compiler: " + std::string(build::compiler) + "\n";
    text += "code paths on this processor:";
    // Only the first name follows a plain space; from then on a comma goes between, as in "A, B,
    // C".
    const char* separator = " ";
    for (const vga::CodePath code_path : vga::available_code_paths()) {
        text += separator;
        text += vga::code_path_name(code_path);
        separator = ", ";
    }
    text += " (default " + std::string(vga::code_path_name(vga::fastest_code_path())) + ")\n";
    return text;
}

} // namespace player
