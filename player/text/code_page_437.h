#pragma once

#include <cstdint>
#include <string_view>

namespace player {

// The character a text-mode byte shows, as UTF-8: code page 437, the VGA's character set, with
// 00h as a blank like 20h. The one rule wherever the text screen leaves the machine as text
// (standard output, the terminal, the web page).
std::string_view code_page_437(uint8_t byte);

} // namespace player
