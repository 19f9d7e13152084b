/*
 * Encodes indexed and RGB pictures as PNG files in memory through libpng. Both encode_png
 * overloads describe their rows in a PngImage and pass it to encode, which collects the output
 * through a write callback. libpng's errors come back by a long jump, and are thrown as Failure
 * once its structures are freed.
 */
#include "player/picture/png_file.h"

#include "player/os/failure.h"

#include <png.h>
#include <string>

namespace player {

namespace {

// libpng requires that an error handler does not return, so this keeps the message in the caller's
// string and jumps back to the setjmp in encode.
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

// The rows of an image as a PNG, with a palette when `palette` is given.
struct PngImage {
    // `rows` and `palette` are borrowed and have to outlive the call to encode; `row_bytes` is the
    // distance from one row to the next.
    int width;
    int height;
    int colour_type;
    const uint8_t* rows;
    std::size_t row_bytes;
    const vga::Palette* palette;
};

std::vector<uint8_t> encode(const PngImage& image, PngEffort effort, Size pixel_shape) {
    std::vector<uint8_t> bytes;
    std::string error;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    if (png == nullptr) throw Failure("cannot encode a PNG: out of memory");
    png_infop info = png_create_info_struct(png);
    // Filled before setjmp, so that a jump out of libpng does not skip over the building of this
    // vector.
    std::vector<png_color> colours;
    if (image.palette != nullptr) {
        for (const vga::PaletteEntry& entry : *image.palette) {
            const Rgb colour = to_rgb(entry);
            colours.push_back({colour[0], colour[1], colour[2]});
        }
    }
    // setjmp returns 0 at first and 1 after an error, which then lands in the else branch.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &bytes, append_bytes, flush_nothing);
        if (effort == PngEffort::fastest) {
            // Unfiltered rows at the lowest compressing level trade file size for speed.
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
            png_set_compression_level(png, 1);
        }
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                     static_cast<png_uint_32>(image.height), 8, image.colour_type,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // The palette has to be set before png_write_info, which writes the header chunks.
        if (!colours.empty())
            png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        if (pixel_shape.width > 0 && pixel_shape.height > 0) {
            // The unit unknown: only the ratio, the pixel's shape, is meant.
            png_set_pHYs(png, info, static_cast<png_uint_32>(pixel_shape.width),
                         static_cast<png_uint_32>(pixel_shape.height), PNG_RESOLUTION_UNKNOWN);
        }
        png_write_info(png, info);
        for (int y = 0; y < image.height; ++y)
            png_write_row(png, image.rows + static_cast<std::size_t>(y) * image.row_bytes);
        png_write_end(png, info);
    } else if (error.empty()) {
        // A failed png_create_info_struct leaves no message, and an empty one would pass for
        // success below.
        error = "out of memory";
    }
    // Reached on success and failure alike, and before the throw, so libpng's memory is freed
    // either way.
    png_destroy_write_struct(&png, &info);
    if (!error.empty()) throw Failure("cannot encode a PNG: " + error);
    return bytes;
}

} // namespace

std::vector<uint8_t> encode_png(const IndexedPicture& picture, PngEffort effort, Size pixel_shape) {
    // One index byte per pixel, so a row is as many bytes as the picture is wide.
    return encode({picture.width, picture.height, PNG_COLOR_TYPE_PALETTE, picture.indices.data(),
                   static_cast<std::size_t>(picture.width), picture.palette},
                  effort, pixel_shape);
}

std::vector<uint8_t> encode_png(const RgbImage& image, Size pixel_shape) {
    return encode({image.width, image.height, PNG_COLOR_TYPE_RGB, image.pixels.data(),
                   3 * static_cast<std::size_t>(image.width), nullptr},
                  PngEffort::smallest, pixel_shape);
}

} // namespace player
