/*
 * Copies the built-in page, swaps its default-program attribute, and writes the result through an
 * OutputFile.
 */
#include "player/export/web_page.h"

#include <cstdint>
#include <vector>

namespace player {

std::string web_page_for(std::string_view program_name) {
    std::string page(built_web_page());
    const std::string program = "data-default-program=\"" + std::string(program_name) + "\"";
    // The marker must occur in the page: at npos, replace throws std::out_of_range.
    page.replace(page.find(web_page_program_marker), web_page_program_marker.size(), program);
    return page;
}

void write_web_page(const std::string& target, std::string_view program_name, Existing existing) {
    // Built first, so a throw here comes before the output is opened.
    const std::string page = web_page_for(program_name);
    OutputFile output(target, existing);
    output.write(std::vector<uint8_t>(page.begin(), page.end()));
    output.commit();
}

} // namespace player
