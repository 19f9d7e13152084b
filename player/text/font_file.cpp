#include "player/text/font_file.h"

#include "player/os/blocking.h"
#include "player/text/psf_font.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <span>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace player {

namespace {

constexpr std::array<uint8_t, 2> gzip_magic{0x1f, 0x8b};
// Real console fonts are a few tens of kilobytes; this bounds a hostile gzip stream too.
constexpr std::size_t max_font_bytes = std::size_t{16} << 20;

bool is_gzip(std::span<const uint8_t> bytes) {
    return bytes.size() >= gzip_magic.size() &&
           std::equal(gzip_magic.begin(), gzip_magic.end(), bytes.begin());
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

Font load_psf_font(const std::string& path) {
    const std::string subject = "font '" + path + "'";
    const std::vector<uint8_t> bytes = read_file(path, subject);
    if (is_gzip(bytes)) return parse_psf(gunzip(bytes, subject), subject);
    return parse_psf(bytes, subject);
}

std::string default_font_path() {
    return CONSOLE_FONT_PATH;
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
