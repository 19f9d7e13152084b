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

// PSF version 1 or 2, as stored (the caller has already undone any gzip).
Font parse_psf(std::span<const uint8_t> bytes);
// Reads a PSF file, gzip-compressed or not.
Font load_psf_font(const std::string& path);
// The system's standard 8 x 16 console font.
std::string default_font_path();
// The font at `path`, or with an empty path the system's standard one, whose absence names the
// package that brings it.
Font load_chosen_font(const std::string& path);

} // namespace player
