#pragma once

// The text screen's font, built into the page and the libretro core: the system's standard 8 x 16
// console font, the window's default, converted when they are built (cmake/embed_font.cmake),
// so that they read no file. It comes from
// Debian's console-data package (default8x16.psf.gz), distributed under the GNU General Public
// License version 2; see /usr/share/doc/console-data/copyright.

#include <cstdint>
#include <span>

// The font as a PSF file, uncompressed.
std::span<const uint8_t> console_font_psf();
