#pragma once

#include "player/text/psf_font.h"

#include <string>

namespace player {

// Reads a PSF file, gzip-compressed or not.
Font load_psf_font(const std::string& path);
// The system's standard 8 x 16 console font.
std::string default_font_path();
// The font at `path`, or with an empty path the system's standard one, whose absence names the
// package that brings it.
Font load_chosen_font(const std::string& path);

} // namespace player
