#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace intro {

constexpr int credits_line_length = 40;
constexpr int credits_lines = 10;
constexpr int texture_size = 32;

// Ten lines of exactly 40 characters, one after another.
extern const std::array<char, credits_line_length * credits_lines> credits_text;
// trunc(12 sin(2 pi i / 128)): two periods of the row wobble.
extern const std::array<int16_t, 256> wobble_table;
// The production name in two bands; 2 is background, 1 and 3 are letters.
extern const std::array<uint8_t, texture_size * texture_size> name_texture;
// trunc(128 sin(2 pi i / 256)); entries 256 to 319 repeat 0 to 63 so angle + 64 is the cosine.
extern const std::array<int8_t, 320> sine_table;

} // namespace intro
