#pragma once

#include "player/os/output_file.h"

#include <string>
#include <string_view>

namespace player {

// The page `make web` builds, one self-contained HTML file playing both programs, as committed
// in web/built/ and built into the player.
std::string_view built_web_page();

// In the page, what names the program it starts with when its address names none.
constexpr std::string_view web_page_program_marker = "data-default-program=\"intro\"";

// The page, starting with the named program.
std::string web_page_for(std::string_view program_name);

// Writes the page for the named program to `target`, replacing it (where `existing` allows) only
// when complete.
void write_web_page(const std::string& target, std::string_view program_name, Existing existing);

} // namespace player
