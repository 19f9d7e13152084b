#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace player {

// A bitmap console font: glyph g's row y is row_bytes bytes, most significant bit leftmost.
struct Font {
    int width = 8;
    int height = 16;
    int glyph_count = 0;
    int row_bytes = 1;
    std::vector<uint8_t> bitmap;

    bool pixel(int glyph, int x, int y) const;
};

// Why a font could not be used, as one line for the person who chose it.
struct FontError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// PSF version 1 or 2, as stored (the caller has already undone any gzip); `subject` names the
// font in errors.
Font parse_psf(std::span<const uint8_t> bytes, const std::string& subject = "font");

// The same for a font built into the program, known to be one: where it is not, the program
// stops at once. It makes no message and throws nothing, so that a program holding its own
// font (the page) needs no exceptions.
Font parse_built_in_psf(std::span<const uint8_t> bytes);

} // namespace player
