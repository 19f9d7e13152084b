#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vga {

// Which implementation of the effects' pixel loops a program runs. Every path computes the same
// pictures; plain is the one that reads like the effects' descriptions, the others are faster.
// avx512 adds AVX-512 BW and VBMI (byte permutes across a whole register) to AVX2.
enum class CodePath : uint8_t { plain, portable, sse2, avx2, avx512 };

std::string_view code_path_name(CodePath code_path);

// Whether a path may use AVX2: every path from avx2 up.
constexpr bool has_avx2(CodePath code_path) {
    return code_path == CodePath::avx2 || code_path == CodePath::avx512;
}

// The fastest path this build offers on this processor.
CodePath fastest_code_path();

// Every path this build offers on this processor, plain first.
std::span<const CodePath> available_code_paths();

} // namespace vga
