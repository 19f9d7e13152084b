#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vga {

// Which implementation of the effects' pixel loops a program runs. Every path computes the same
// pictures; plain is the one that reads like the effects' descriptions, the others are faster.
enum class CodePath : uint8_t { plain, portable, sse2, avx2 };

std::string_view code_path_name(CodePath code_path);

// The fastest path this build offers on this processor.
CodePath fastest_code_path();

// Every path this build offers on this processor, plain first.
std::span<const CodePath> available_code_paths();

} // namespace vga
