#include "player/text/psf_font.h"

#include "player/os/blocking.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <zlib.h>

namespace player {

namespace {

constexpr std::array<uint8_t, 2> psf1_magic{0x36, 0x04};
constexpr std::array<uint8_t, 4> psf2_magic{0x72, 0xb5, 0x4a, 0x86};
constexpr std::array<uint8_t, 2> gzip_magic{0x1f, 0x8b};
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
// Real console fonts are a few tens of kilobytes; this bounds a hostile gzip stream too.
constexpr std::size_t max_font_bytes = std::size_t{16} << 20;

bool starts_with(std::span<const uint8_t> bytes, std::span<const uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

uint32_t read_u32(std::span<const uint8_t> bytes, std::size_t offset) {
    return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
           uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
}

// Checks the glyph layout against the file and copies the glyphs out of it.
Font make_font(std::span<const uint8_t> bytes, const std::string& subject, uint64_t data_offset,
               uint32_t glyph_count, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) {
        throw FontError(subject + " has an impossible glyph size of " + std::to_string(width) +
                        "x" + std::to_string(height));
    }
    if (width > max_glyph_dimension || height > max_glyph_dimension) {
        throw FontError(subject + " has glyphs of " + std::to_string(width) + "x" +
                        std::to_string(height) + " dots, more than the " +
                        std::to_string(max_glyph_dimension) + "x" +
                        std::to_string(max_glyph_dimension) + " this viewer draws");
    }
    if (glyph_count < min_glyph_count) {
        throw FontError(subject + " has " + std::to_string(glyph_count) +
                        " glyphs; a text screen needs " + std::to_string(min_glyph_count));
    }
    if (glyph_count > max_glyph_count) {
        throw FontError(subject + " claims " + std::to_string(glyph_count) +
                        " glyphs, more than any console font has");
    }
    const uint32_t row_bytes = (width + 7) / 8;
    const uint64_t glyph_bytes = uint64_t{row_bytes} * height;
    const uint64_t needed = data_offset + glyph_bytes * glyph_count;
    if (needed > bytes.size()) {
        throw FontError(subject + " is truncated: " + std::to_string(glyph_count) + " glyphs of " +
                        std::to_string(glyph_bytes) + " bytes need " + std::to_string(needed) +
                        " bytes, the file has " + std::to_string(bytes.size()));
    }
    Font font;
    font.width = static_cast<int>(width);
    font.height = static_cast<int>(height);
    font.glyph_count = static_cast<int>(glyph_count);
    font.row_bytes = static_cast<int>(row_bytes);
    font.bitmap.assign(bytes.begin() + static_cast<std::ptrdiff_t>(data_offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(needed));
    return font;
}

// Whatever follows the glyphs is a Unicode table or nothing at all.
void check_trailing_bytes(std::span<const uint8_t> bytes, const std::string& subject,
                          const Font& font, uint64_t data_offset, bool has_unicode_table) {
    const uint64_t end = data_offset + font.bitmap.size();
    if (!has_unicode_table && end != bytes.size()) {
        throw FontError(subject +
                        " does not match its length: " + std::to_string(font.glyph_count) +
                        " glyphs end at byte " + std::to_string(end) + " of " +
                        std::to_string(bytes.size()) + " and no Unicode table is announced");
    }
}

Font parse_psf1(std::span<const uint8_t> bytes, const std::string& subject) {
    if (bytes.size() < psf1_header_bytes)
        throw FontError(subject + " is truncated inside its PSF 1 header");
    const uint8_t mode = bytes[2];
    if ((mode & ~psf1_known_modes) != 0)
        throw FontError(subject + " has an unknown PSF 1 mode " + std::to_string(mode));
    const uint32_t glyph_count = (mode & psf1_mode_512) != 0 ? 512 : 256;
    Font font = make_font(bytes, subject, psf1_header_bytes, glyph_count, 8, bytes[3]);
    check_trailing_bytes(bytes, subject, font, psf1_header_bytes,
                         (mode & psf1_unicode_table_modes) != 0);
    return font;
}

Font parse_psf2(std::span<const uint8_t> bytes, const std::string& subject) {
    if (bytes.size() < psf2_header_bytes)
        throw FontError(subject + " is truncated inside its PSF 2 header");
    const uint32_t version = read_u32(bytes, 4);
    const uint32_t header_bytes = read_u32(bytes, 8);
    const uint32_t flags = read_u32(bytes, 12);
    const uint32_t glyph_count = read_u32(bytes, 16);
    const uint32_t glyph_bytes = read_u32(bytes, 20);
    const uint32_t height = read_u32(bytes, 24);
    const uint32_t width = read_u32(bytes, 28);
    if (version != 0)
        throw FontError(subject + " is PSF 2 version " + std::to_string(version) + ", not 0");
    if (header_bytes < psf2_header_bytes || header_bytes > bytes.size()) {
        throw FontError(subject + " has an impossible PSF 2 header size of " +
                        std::to_string(header_bytes) + " bytes");
    }
    if ((flags & ~psf2_unicode_table_flag) != 0)
        throw FontError(subject + " has unknown PSF 2 flags " + std::to_string(flags));
    Font font = make_font(bytes, subject, header_bytes, glyph_count, width, height);
    if (uint64_t{glyph_bytes} != font.bitmap.size() / glyph_count) {
        throw FontError(subject + " gives " + std::to_string(glyph_bytes) +
                        " bytes per glyph, but " + std::to_string(width) + "x" +
                        std::to_string(height) + " glyphs take " +
                        std::to_string(font.bitmap.size() / glyph_count));
    }
    check_trailing_bytes(bytes, subject, font, header_bytes,
                         (flags & psf2_unicode_table_flag) != 0);
    return font;
}

Font parse_psf_as(std::span<const uint8_t> bytes, const std::string& subject) {
    if (bytes.empty()) throw FontError(subject + " is empty");
    if (starts_with(bytes, psf2_magic)) return parse_psf2(bytes, subject);
    if (starts_with(bytes, psf1_magic)) return parse_psf1(bytes, subject);
    throw FontError(subject + " is not a PSF font");
}

std::string too_large(const std::string& subject) {
    return subject + " is larger than " + std::to_string(max_font_bytes >> 20) + " MiB";
}

// Reads the whole file. Opened without waiting, so that a named pipe nobody writes to is
// waited for in a way that a stop signal ends.
std::vector<uint8_t> read_file(const std::string& path, const std::string& subject) {
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0) close(fd);
        }
    } const file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    const int fd = file.fd;
    if (fd < 0) throw FontError("cannot read " + subject + ": " + std::strerror(errno));
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> chunk(std::size_t{1} << 16);
    for (;;) {
        // A named pipe reads as empty until a writer comes: it is waited for.
        wait_for(fd, POLLIN);
        const ssize_t count = read(fd, chunk.data(), chunk.size());
        if (count == 0) break;
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            throw FontError("cannot read " + subject + ": " + std::strerror(errno));
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
        if (bytes.size() > max_font_bytes) throw FontError(too_large(subject));
    }
    return bytes;
}

std::vector<uint8_t> gunzip(std::span<const uint8_t> compressed, const std::string& subject) {
    z_stream stream{};
    constexpr int gzip_window_bits = 16 + MAX_WBITS;
    if (inflateInit2(&stream, gzip_window_bits) != Z_OK)
        throw FontError("cannot decompress " + subject + ": out of memory");
    const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, &inflateEnd);
    // zlib's interface is not const-correct; it never writes through next_in.
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> chunk(std::size_t{1} << 16);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        // Each pass has fresh output space, so no progress means the input ran out.
        if (status == Z_BUF_ERROR) throw FontError(subject + " is a truncated gzip file");
        if (status != Z_OK && status != Z_STREAM_END) {
            throw FontError(subject + " is not a valid gzip file (" +
                            (stream.msg != nullptr ? stream.msg : "corrupt data") + ")");
        }
        const std::size_t count = chunk.size() - stream.avail_out;
        bytes.insert(bytes.end(), chunk.begin(),
                     chunk.begin() + static_cast<std::ptrdiff_t>(count));
        if (bytes.size() > max_font_bytes) throw FontError(too_large(subject) + " uncompressed");
    }
    return bytes;
}

} // namespace

bool Font::pixel(int glyph, int x, int y) const {
    if (glyph < 0 || glyph >= glyph_count || x < 0 || x >= width || y < 0 || y >= height)
        return false;
    const std::size_t byte = (static_cast<std::size_t>(glyph) * static_cast<std::size_t>(height) +
                              static_cast<std::size_t>(y)) *
                                 static_cast<std::size_t>(row_bytes) +
                             static_cast<std::size_t>(x / 8);
    return byte < bitmap.size() && ((bitmap[byte] >> (7 - x % 8)) & 1) != 0;
}

Font parse_psf(std::span<const uint8_t> bytes) {
    return parse_psf_as(bytes, "font");
}

Font load_psf_font(const std::string& path) {
    const std::string subject = "font '" + path + "'";
    const std::vector<uint8_t> bytes = read_file(path, subject);
    if (starts_with(bytes, gzip_magic)) return parse_psf_as(gunzip(bytes, subject), subject);
    return parse_psf_as(bytes, subject);
}

std::string default_font_path() {
    return "/usr/share/consolefonts/default8x16.psf.gz";
}

Font load_chosen_font(const std::string& path) {
    if (!path.empty()) return load_psf_font(path);
    try {
        return load_psf_font(default_font_path());
    } catch (const FontError& error) {
        throw FontError(std::string(error.what()) +
                        " (install the Debian package console-data, or choose a font with --font)");
    }
}

} // namespace player
