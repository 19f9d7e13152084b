/*
 * Writes an indexed image as an 8-bit palette PNG with libpng, to an open stream or to a path. The
 * path overload opens and closes the file around the stream overload, and both return an error
 * message that is empty on success. A libpng error leaves its message in the caller's string and
 * jumps back to the setjmp there.
 */
#include "player/export/png_file.h"

#include "player/session/picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

namespace player {

namespace {

void on_png_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    // libpng does not allow an error handler to return, so the message is copied before the jump.
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

} // namespace

std::string write_png(std::FILE* file, const IndexedImage& image) {
    std::string error;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    if (png == nullptr) return "out of memory";
    png_infop info = png_create_info_struct(png);
    // Built before setjmp, so that a jump back skips no destructor.
    std::vector<png_color> colours(256);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb colour = to_rgb((*image.palette)[i]);
        colours[i] = {colour[0], colour[1], colour[2]};
    }
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                     static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        png_write_info(png, info);
        for (int y = 0; y < image.height; ++y) {
            // Rows are packed without padding: at width 320, row 2 starts at byte 640.
            png_write_row(png, image.pixels.data() + static_cast<std::size_t>(y) *
                                                         static_cast<std::size_t>(image.width));
        }
        png_write_end(png, info);
    } else if (error.empty()) {
        error = "out of memory";
    }
    // Reached after success and after a jump alike, so libpng's structures are freed either way.
    png_destroy_write_struct(&png, &info);
    // Buffered bytes can still fail to reach the disk, and flushing here reports that to the
    // caller.
    if (error.empty() && std::fflush(file) != 0) error = std::strerror(errno);
    return error;
}

std::string write_png(const std::string& path, const IndexedImage& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return std::strerror(errno);
    std::string error = write_png(file, image);
    // The file is closed in every case, but an earlier error is the one kept.
    if (std::fclose(file) != 0 && error.empty()) error = std::strerror(errno);
    return error;
}

} // namespace player
