/*
 * Turns indexed pictures into plain RGB, resizes and places them, and compares or searches the
 * results, pixel by pixel and without shared state. Resizing goes through scaled, which
 * at_whole_multiple calls twice and placed calls once before copying into a black canvas. Pixels
 * lie row by row, three bytes each in red, green, blue order, so the offset of (x, y) is 3 * (y *
 * width + x) throughout. The PNG writers differ only in the encoder overload they pick and share
 * one helper that puts the bytes on disk.
 */
#include "tests/support/pictures.h"

#include "player/picture/png_file.h"

#include <algorithm>
#include <fstream>

namespace test_support {

// The palette pointer is followed without a check, so it must be set, and indices may hold no more
// than width * height entries.
player::RgbImage rgb_of(const player::IndexedPicture& picture) {
    player::RgbImage image = player::RgbImage::black({picture.width, picture.height});
    for (std::size_t i = 0; i < picture.indices.size(); ++i) {
        const vga::PaletteEntry& entry = (*picture.palette)[picture.indices[i]];
        image.pixels[3 * i] = vga::to_8_bit(entry.red);
        image.pixels[3 * i + 1] = vga::to_8_bit(entry.green);
        image.pixels[3 * i + 2] = vga::to_8_bit(entry.blue);
    }
    return image;
}

player::RgbImage rgb_through(const player::IndexedPicture& picture,
                             const std::function<uint8_t(uint8_t intensity)>& level) {
    player::RgbImage image = player::RgbImage::black({picture.width, picture.height});
    for (std::size_t i = 0; i < picture.indices.size(); ++i) {
        const vga::PaletteEntry& entry = (*picture.palette)[picture.indices[i]];
        image.pixels[3 * i] = level(entry.red);
        image.pixels[3 * i + 1] = level(entry.green);
        image.pixels[3 * i + 2] = level(entry.blue);
    }
    return image;
}

player::RgbImage at_whole_multiple(const player::RgbImage& picture, bool aspect, int scale) {
    // With aspect the height follows from the width alone: 320 * 3 / 4 = 240, whatever the
    // picture's own height.
    const int shaped_height = aspect ? picture.width * 3 / 4 : picture.height;
    // Two resizes, not one, so that each shaped row becomes exactly scale equal rows. From 200
    // rows at scale 3, row 5 belongs to shaped row 1 and so to source row 0; a single resize to
    // 720 rows would take 5 * 200 / 720 = 1.
    const player::RgbImage shaped = scaled(picture, picture.width, shaped_height);
    return scaled(shaped, scale * picture.width, scale * shaped_height);
}

std::optional<player::Rect> find_exactly(const player::RgbImage& image,
                                         const player::RgbImage& part) {
    const auto row_bytes = 3 * static_cast<std::size_t>(part.width);
    const auto matches = [&](int x, int y) {
        for (int row = 0; row < part.height; ++row) {
            const uint8_t* shown =
                image.pixels.data() + 3 * (static_cast<std::size_t>(y + row) * image.width + x);
            const uint8_t* wanted = part.pixels.data() + row * row_bytes;
            if (!std::equal(wanted, wanted + row_bytes, shown)) return false;
        }
        return true;
    };
    // Scans top to bottom, then left to right, so the topmost match wins. A part wider or taller
    // than the image never enters the loops and gives nothing.
    for (int y = 0; y + part.height <= image.height; ++y) {
        for (int x = 0; x + part.width <= image.width; ++x) {
            if (matches(x, y)) return player::Rect{x, y, part.width, part.height};
        }
    }
    return std::nullopt;
}

bool black_outside(const player::RgbImage& image, player::Rect area) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The right and bottom edges are exclusive: x 5 with width 10 covers 5 to 14.
            if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height)
                continue;
            const uint8_t* pixel =
                image.pixels.data() + 3 * (static_cast<std::size_t>(y) * image.width + x);
            if (pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0) return false;
        }
    }
    return true;
}

player::RgbImage scaled(const player::RgbImage& picture, int width, int height) {
    player::RgbImage image = player::RgbImage::black({width, height});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Multiplying in 64 bits before dividing avoids int overflow, and x < width keeps the
            // result inside the source. Stretching 200 rows to 240, rows 0 and 1 both read source
            // row 0, and row 6 reads row 5.
            const int64_t from_x = int64_t{x} * picture.width / width;
            const int64_t from_y = int64_t{y} * picture.height / height;
            for (int c = 0; c < 3; ++c) {
                image.pixels[static_cast<std::size_t>(3 * (int64_t{y} * width + x) + c)] =
                    picture.pixels[static_cast<std::size_t>(3 * (from_y * picture.width + from_x) +
                                                            c)];
            }
        }
    }
    return image;
}

player::RgbImage placed(const player::RgbImage& picture, player::Rect area, player::Size size) {
    const player::RgbImage inside = scaled(picture, area.width, area.height);
    player::RgbImage image = player::RgbImage::black(size);
    for (int y = 0; y < area.height; ++y) {
        // Here x counts bytes, not pixels. Nothing is clipped, so area must lie wholly within
        // size.
        for (int x = 0; x < 3 * area.width; ++x) {
            image.pixels[static_cast<std::size_t>(3 * (int64_t{area.y + y} * size.width + area.x) +
                                                  x)] =
                inside.pixels[static_cast<std::size_t>(3 * int64_t{y} * area.width + x)];
        }
    }
    return image;
}

std::optional<std::string> first_difference(const player::RgbImage& actual,
                                            const player::RgbImage& expected) {
    // Sizes are settled first, because a byte index means the same position in both pictures only
    // when their widths agree.
    if (actual.width != expected.width || actual.height != expected.height) {
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
               ", expected " + std::to_string(expected.width) + "x" +
               std::to_string(expected.height);
    }
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
        if (actual.pixels[i] != expected.pixels[i]) {
            // Byte 965 of a picture 320 wide is in pixel 321, reported as x 1, y 1.
            const std::size_t pixel = i / 3;
            return "first difference at x " + std::to_string(pixel % actual.width) + ", y " +
                   std::to_string(pixel / actual.width);
        }
    }
    return std::nullopt;
}

namespace {

// The stream is a temporary, so the file is flushed and closed by the end of the statement.
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

} // namespace

void write_png_file(const std::string& path, const player::IndexedPicture& picture) {
    write_bytes(path, player::encode_png(picture));
}

void write_png_file(const std::string& path, const player::RgbImage& image) {
    write_bytes(path, player::encode_png(image));
}

} // namespace test_support
