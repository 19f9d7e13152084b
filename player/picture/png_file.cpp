#include "player/picture/png_file.h"

#include "player/os/failure.h"

#include <png.h>
#include <string>

namespace player {

namespace {

void on_png_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void flush_nothing(png_structp) {}

[[noreturn]] void fail(const std::string& reason) {
    throw Failure("cannot encode a PNG: " + reason);
}

} // namespace

std::vector<uint8_t> encode_png(const IndexedPicture& picture, PngEffort effort) {
    std::vector<uint8_t> bytes;
    std::string error;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    if (png == nullptr) fail("out of memory");
    png_infop info = png_create_info_struct(png);
    std::vector<png_color> colours(256);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb colour = to_rgb((*picture.palette)[i]);
        colours[i] = {colour[0], colour[1], colour[2]};
    }
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &bytes, append_bytes, flush_nothing);
        if (effort == PngEffort::fastest) {
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
            png_set_compression_level(png, 1);
        }
        png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                     static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        png_write_info(png, info);
        for (int y = 0; y < picture.height; ++y) {
            png_write_row(png,
                          picture.indices.data() + static_cast<std::size_t>(y) *
                                                       static_cast<std::size_t>(picture.width));
        }
        png_write_end(png, info);
    } else if (error.empty()) {
        error = "out of memory";
    }
    png_destroy_write_struct(&png, &info);
    if (!error.empty()) fail(error);
    return bytes;
}

std::vector<uint8_t> encode_png(const RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t length = 0;
    const int row_stride = 3 * image.width;
    if (png_image_write_to_memory(&png, nullptr, &length, 0, image.pixels.data(), row_stride,
                                  nullptr) == 0)
        fail(png.message);
    std::vector<uint8_t> bytes(length);
    if (png_image_write_to_memory(&png, bytes.data(), &length, 0, image.pixels.data(), row_stride,
                                  nullptr) == 0)
        fail(png.message);
    bytes.resize(length);
    return bytes;
}

} // namespace player
