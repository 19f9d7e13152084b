#pragma once

#include <string>
#include <string_view>

namespace player {

// What --version prints: the version, the commit the program was built from, the compiler, and
// the code paths this processor offers.
std::string version_text(std::string_view program_name);

} // namespace player
