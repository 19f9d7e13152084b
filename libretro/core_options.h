#pragma once

#include "libretro/core_session.h"
#include "libretro/retro_api.h"

#include <functional>
#include <span>

namespace retro_core {

// The core's options as the front end lists them, ending in a null key; each one's first value
// is its default.
std::span<const retro::Variable> core_variables();

// The settings that the chosen values make; a value the core does not know, or none, counts as
// the option's default.
CoreSettings settings_from(const std::function<const char*(const char* key)>& value_of);

} // namespace retro_core
