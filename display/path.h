#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vga {

// Which implementation of the effects' pixel loops a program runs. Every path computes the same
// pictures; plain is the one that reads like the effects' descriptions, the others are faster.
enum class Path : uint8_t { plain, portable, sse2, avx2 };

std::string_view path_name(Path path);

// The fastest path this build offers on this processor.
Path fastest_path();

// Every path this build offers on this processor, plain first.
std::span<const Path> available_paths();

} // namespace vga
