/*
 * Saves an RGB image with libpng's simplified API, so that the target's name only ever receives a
 * finished file.
 */
#include "player/export/rgb_png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <unistd.h>

namespace player {

std::string write_rgb_png(const std::string& path, const RgbImage& image) {
    // The process number keeps two running exports apart, and staying in the target's folder lets
    // rename work within one file system.
    const std::string temporary = path + ".partial-" + std::to_string(::getpid());
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return std::strerror(errno);
    std::string error;
    // A row is 3 bytes per pixel, without padding.
    if (png_image_write_to_stdio(&png, file, 0, image.pixels.data(), 3 * image.width, nullptr) ==
        0) {
        error = png.message;
    }
    if (std::fclose(file) != 0 && error.empty()) error = std::strerror(errno);
    // Renamed only after a successful close, which may be what reveals a failed write.
    if (error.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = std::strerror(errno);
    if (!error.empty()) std::remove(temporary.c_str());
    return error;
}

} // namespace player
