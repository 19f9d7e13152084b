#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace burn {

// trunc(50 + 50 sin(2 pi i / 128)), 0 to 99.
extern const std::array<int16_t, 320> burn_sine;
// trunc(50 + 50 cos(2 pi i / 128)), 0 to 100.
extern const std::array<int16_t, 320> burn_cosine;

} // namespace burn
