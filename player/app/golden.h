#pragma once

#include <string_view>

namespace player {

// The golden --framehash output of a program as built in from tests/golden/, empty for a name
// that has none.
std::string_view golden_framehash(std::string_view program_name);

} // namespace player
