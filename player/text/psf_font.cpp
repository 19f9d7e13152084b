/*
 * Turns the bytes of a PSF font into a Font, or ends the parse with the reason it cannot be used.
 * The two public entry points differ only in the `fail` callable they pass down: one throws a
 * FontError, the other aborts. parse_any_psf picks the version by its magic, that version's parser
 * reads the header, make_font checks the layout and copies the glyphs, and check_trailing_bytes
 * accounts for the rest of the bytes. The code after each check relies on `fail` not returning.
 */
#include "player/text/psf_font.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace player {

namespace {

constexpr std::array<uint8_t, 2> psf1_magic{0x36, 0x04};
constexpr std::array<uint8_t, 4> psf2_magic{0x72, 0xb5, 0x4a, 0x86};
constexpr std::size_t psf1_header_bytes = 4;
constexpr uint32_t psf2_header_bytes = 32;
constexpr uint8_t psf1_mode_512 = 0x01;
constexpr uint8_t psf1_known_modes = 0x07; // 512 glyphs, Unicode table, sequences in it
constexpr uint8_t psf1_unicode_table_modes = 0x06;
constexpr uint32_t psf2_unicode_table_flag = 0x01;
// The largest console fonts are 32 dots wide and tall; twice that is already absurd.
constexpr uint32_t max_glyph_dimension = 64;
// A text screen shows every character code 0 to 255; Unicode's first plane is the most a
// console font covers.
constexpr uint32_t min_glyph_count = 256;
constexpr uint32_t max_glyph_count = 65536;

bool starts_with(std::span<const uint8_t> bytes, std::span<const uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Little-endian whatever the host: bytes 00 01 00 00 give 256. The offset is not checked, so
// callers must first make sure that four bytes are there.
uint32_t read_u32(std::span<const uint8_t> bytes, std::size_t offset) {
    return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
           uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
}

// How a font that cannot be used ends the parse: `fail` is handed what makes the message, the
// words after the font's name, and does not return.

// Checks the glyph layout against the file and copies the glyphs out of it.
template <typename Fail>
Font make_font(std::span<const uint8_t> bytes, const Fail& fail, uint64_t data_offset,
               uint32_t glyph_count, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) {
        fail([&] {
            return " has an impossible glyph size of " + std::to_string(width) + "x" +
                   std::to_string(height);
        });
    }
    if (width > max_glyph_dimension || height > max_glyph_dimension) {
        fail([&] {
            return " has glyphs of " + std::to_string(width) + "x" + std::to_string(height) +
                   " dots, more than the " + std::to_string(max_glyph_dimension) + "x" +
                   std::to_string(max_glyph_dimension) + " this viewer draws";
        });
    }
    // This also rules out a count of zero, by which parse_psf2 divides later.
    if (glyph_count < min_glyph_count) {
        fail([&] {
            return " has " + std::to_string(glyph_count) + " glyphs; a text screen needs " +
                   std::to_string(min_glyph_count);
        });
    }
    if (glyph_count > max_glyph_count) {
        fail([&] {
            return " claims " + std::to_string(glyph_count) +
                   " glyphs, more than any console font has";
        });
    }
    // Rows are padded to whole bytes: 8 dots take 1 byte, 9 take 2.
    const uint32_t row_bytes = (width + 7) / 8;
    const uint64_t glyph_bytes = uint64_t{row_bytes} * height;
    // The limits above keep the glyphs within 512 x 65536 bytes, and the sum is made in 64 bits,
    // so a large header size cannot wrap it past the check below.
    const uint64_t needed = data_offset + glyph_bytes * glyph_count;
    if (needed > bytes.size()) {
        fail([&] {
            return " is truncated: " + std::to_string(glyph_count) + " glyphs of " +
                   std::to_string(glyph_bytes) + " bytes need " + std::to_string(needed) +
                   " bytes, the file has " + std::to_string(bytes.size());
        });
    }
    Font font;
    font.width = static_cast<int>(width);
    font.height = static_cast<int>(height);
    font.glyph_count = static_cast<int>(glyph_count);
    font.row_bytes = static_cast<int>(row_bytes);
    // The glyphs are copied, so the Font stays valid after `bytes` is gone.
    font.bitmap.assign(bytes.begin() + static_cast<std::ptrdiff_t>(data_offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(needed));
    return font;
}

// Whatever follows the glyphs is a Unicode table or nothing at all.
template <typename Fail>
void check_trailing_bytes(std::span<const uint8_t> bytes, const Fail& fail, const Font& font,
                          uint64_t data_offset, bool has_unicode_table) {
    // make_font has already shown that the glyphs fit, so a difference here can only be surplus
    // bytes. In PSF 1, 256 glyphs of 16 rows end at 4 + 4096 = 4100. An announced table is
    // accepted without being read.
    const uint64_t end = data_offset + font.bitmap.size();
    if (!has_unicode_table && end != bytes.size()) {
        fail([&] {
            return " does not match its length: " + std::to_string(font.glyph_count) +
                   " glyphs end at byte " + std::to_string(end) + " of " +
                   std::to_string(bytes.size()) + " and no Unicode table is announced";
        });
    }
}

template <typename Fail> Font parse_psf1(std::span<const uint8_t> bytes, const Fail& fail) {
    if (bytes.size() < psf1_header_bytes)
        fail([&] { return " is truncated inside its PSF 1 header"; });
    const uint8_t mode = bytes[2];
    if ((mode & ~psf1_known_modes) != 0)
        fail([&] { return " has an unknown PSF 1 mode " + std::to_string(mode); });
    const uint32_t glyph_count = (mode & psf1_mode_512) != 0 ? 512 : 256;
    // PSF 1 glyphs are 8 dots wide, one byte per row, so the header's last byte is both the height
    // and the bytes per glyph.
    Font font = make_font(bytes, fail, psf1_header_bytes, glyph_count, 8, bytes[3]);
    check_trailing_bytes(bytes, fail, font, psf1_header_bytes,
                         (mode & psf1_unicode_table_modes) != 0);
    return font;
}

template <typename Fail> Font parse_psf2(std::span<const uint8_t> bytes, const Fail& fail) {
    if (bytes.size() < psf2_header_bytes)
        fail([&] { return " is truncated inside its PSF 2 header"; });
    const uint32_t version = read_u32(bytes, 4);
    const uint32_t header_bytes = read_u32(bytes, 8);
    const uint32_t flags = read_u32(bytes, 12);
    const uint32_t glyph_count = read_u32(bytes, 16);
    const uint32_t glyph_bytes = read_u32(bytes, 20);
    const uint32_t height = read_u32(bytes, 24);
    const uint32_t width = read_u32(bytes, 28);
    if (version != 0)
        fail([&] { return " is PSF 2 version " + std::to_string(version) + ", not 0"; });
    // The header may be longer than the 32 bytes read here; the glyphs start where it says it
    // ends.
    if (header_bytes < psf2_header_bytes || header_bytes > bytes.size()) {
        fail([&] {
            return " has an impossible PSF 2 header size of " + std::to_string(header_bytes) +
                   " bytes";
        });
    }
    if ((flags & ~psf2_unicode_table_flag) != 0)
        fail([&] { return " has unknown PSF 2 flags " + std::to_string(flags); });
    Font font = make_font(bytes, fail, header_bytes, glyph_count, width, height);
    // The size per glyph is stored although width and height already give it, so the two must
    // agree: a 12x24 glyph takes 2 x 24 = 48 bytes. The division is exact, as the bitmap holds
    // exactly glyph_count glyphs.
    if (uint64_t{glyph_bytes} != font.bitmap.size() / glyph_count) {
        fail([&] {
            return " gives " + std::to_string(glyph_bytes) + " bytes per glyph, but " +
                   std::to_string(width) + "x" + std::to_string(height) + " glyphs take " +
                   std::to_string(font.bitmap.size() / glyph_count);
        });
    }
    check_trailing_bytes(bytes, fail, font, header_bytes, (flags & psf2_unicode_table_flag) != 0);
    return font;
}

// There is no return after the last `fail`: both callables are [[noreturn]], and another one
// passed here must be too.
template <typename Fail> Font parse_any_psf(std::span<const uint8_t> bytes, const Fail& fail) {
    if (bytes.empty()) fail([] { return " is empty"; });
    if (starts_with(bytes, psf2_magic)) return parse_psf2(bytes, fail);
    if (starts_with(bytes, psf1_magic)) return parse_psf1(bytes, fail);
    fail([] { return " is not a PSF font"; });
}

// A FontError naming the font.
struct ThrowFontError {
    // Only a reference, so the string must outlive the parse.
    const std::string& subject;
    template <typename Message> [[noreturn]] void operator()(const Message& message) const {
        // The message is built only here, so a font that parses costs no string work.
        throw FontError(subject + std::string(message()));
    }
};

// A font built into the program that cannot be used is a broken build: it stops at once,
// with no message made and nothing thrown.
struct StopAtOnce {
    template <typename Message> [[noreturn]] void operator()(const Message& /*message*/) const {
        std::abort();
    }
};

} // namespace

bool Font::pixel(int glyph, int x, int y) const {
    if (glyph < 0 || glyph >= glyph_count || x < 0 || x >= width || y < 0 || y >= height)
        return false;
    // In a 12x24 font with 2 bytes per row, dot (10, 3) of glyph 65 is in byte (65 * 24 + 3) * 2 +
    // 1 = 3127, at bit 7 - 2 = 5.
    const std::size_t byte = (static_cast<std::size_t>(glyph) * static_cast<std::size_t>(height) +
                              static_cast<std::size_t>(y)) *
                                 static_cast<std::size_t>(row_bytes) +
                             static_cast<std::size_t>(x / 8);
    // The fields are public and can disagree with the bitmap; a dot beyond its end then reads as
    // unlit.
    return byte < bitmap.size() && ((bitmap[byte] >> (7 - x % 8)) & 1) != 0;
}

Font parse_psf(std::span<const uint8_t> bytes, const std::string& subject) {
    return parse_any_psf(bytes, ThrowFontError{subject});
}

Font parse_built_in_psf(std::span<const uint8_t> bytes) {
    return parse_any_psf(bytes, StopAtOnce{});
}

} // namespace player
