#include "player/terminal/kitty_encoder.h"

#include "player/picture/png_file.h"
#include "player/picture/scale.h"
#include "player/terminal/pixel_fit.h"
#include "player/terminal/terminal_escapes.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace player {

namespace {

// The one image this viewer keeps in the terminal; the alternate screen's images are its own.
constexpr int image_id = 1;
constexpr int placement_id = 1;
// kitty takes at most 4096 bytes of base64 in one escape.
constexpr std::size_t chunk_bytes = 4096;
// Fast compression: most of what deflate can do with the picture's runs and repeated rows, at
// a third or less of its time at higher levels.
constexpr int compression_level = 1;

constexpr std::string_view base64_digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::vector<uint8_t>& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group =
            uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) text += base64_digits[group >> shift & 63U];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const uint32_t group = uint32_t{bytes[i]} << 16 | (two ? uint32_t{bytes[i + 1]} << 8 : 0);
        text += base64_digits[group >> 18 & 63U];
        text += base64_digits[group >> 12 & 63U];
        text += two ? base64_digits[group >> 6 & 63U] : '=';
        text += '=';
    }
    return text;
}

std::vector<uint8_t> compressed(const RgbImage& image) {
    uLongf size = compressBound(static_cast<uLong>(image.pixels.size()));
    std::vector<uint8_t> bytes(size);
    compress2(bytes.data(), &size, image.pixels.data(), static_cast<uLong>(image.pixels.size()),
              compression_level);
    bytes.resize(size);
    return bytes;
}

// The keys that say what the data is, and the data in base64: an 8-bit palette PNG, a third of
// the bytes of 24-bit colour to compress and send; 24-bit colour compressed with zlib where
// no index is free for the border.
std::pair<std::string, std::string> image_data(const IndexedPicture& picture,
                                               const KittyPlacement& placement) {
    const Size size = placement.image;
    if (const auto border = black_index(picture)) {
        vga::Palette palette = *picture.palette;
        palette[*border] = vga::PaletteEntry{};
        std::vector<uint8_t> indices(
            static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), *border);
        scale_nearest(picture, index_colours(),
                      PixelArea<uint8_t>{indices.data(), size.width, size.width, size.height}.part(
                          placement.picture));
        const IndexedPicture image{size.width, size.height, indices, &palette};
        return {"f=100", base64(encode_png(image, PngEffort::fastest))};
    }
    RgbImage image = RgbImage::black(size);
    scale_nearest(picture, palette_colours(*picture.palette),
                  pixel_area(image).part(placement.picture));
    std::string keys = "f=24,o=z,s=";
    append_decimal(keys, size.width);
    keys += ",v=";
    append_decimal(keys, size.height);
    return {keys, base64(compressed(image))};
}

// The smallest count of cells of `cell` pixels, from `least` up to `most`, whose pixels divide
// by `scale`; nothing when there is none.
std::optional<int> cells_dividing(int least, int most, int cell, int scale) {
    for (int count = least; count <= most; ++count) {
        if (count * cell % scale == 0) return count;
    }
    return std::nullopt;
}

} // namespace

std::optional<KittyPlacement> place_for_kitty(bool aspect, const TerminalGeometry& geometry) {
    const Size cell = geometry.cell;
    const Size area{geometry.columns * cell.width, geometry.rows * cell.height};
    if (area.width <= 0 || area.height <= 0) return std::nullopt;
    const Size shape = shown_size(vga::screen_width, aspect);
    const auto centred = [&](int columns, int rows, Size image) {
        KittyPlacement placement{(geometry.columns - columns) / 2,
                                 (geometry.rows - rows) / 2,
                                 columns,
                                 rows,
                                 image,
                                 {(image.width - shape.width) / 2,
                                  (image.height - shape.height) / 2, shape.width, shape.height}};
        return placement;
    };
    const PixelFit fit = fit_whole_multiple(shape, area);
    for (int scale = fit.scale; scale >= 1; --scale) {
        const int least_columns = (scale * shape.width + cell.width - 1) / cell.width;
        const int least_rows = (scale * shape.height + cell.height - 1) / cell.height;
        const auto columns = cells_dividing(least_columns, geometry.columns, cell.width, scale);
        const auto rows = cells_dividing(least_rows, geometry.rows, cell.height, scale);
        if (columns && rows) {
            return centred(*columns, *rows,
                           {*columns * cell.width / scale, *rows * cell.height / scale});
        }
    }
    const int columns =
        std::clamp((fit.size.width + cell.width / 2) / cell.width, 1, geometry.columns);
    const int rows =
        std::clamp((fit.size.height + cell.height / 2) / cell.height, 1, geometry.rows);
    return centred(columns, rows, shape);
}

std::string KittyEncoder::encode(const IndexedPicture& picture, const TerminalGeometry& geometry) {
    const bool send_all = shown_geometry_ != geometry;
    const bool same_picture = !send_all &&
                              std::equal(picture.indices.begin(), picture.indices.end(),
                                         shown_.indices.begin(), shown_.indices.end()) &&
                              *picture.palette == shown_.palette;
    if (same_picture) return {};
    shown_geometry_ = geometry;
    shown_ = {picture.width, picture.height,
              std::vector<uint8_t>(picture.indices.begin(), picture.indices.end()),
              *picture.palette};

    std::string out(begin_update);
    if (send_all) out += clear_to_black;
    const std::optional<KittyPlacement> placement = place_for_kitty(aspect_, geometry);
    if (!placement) {
        out += leave();
        out += end_update;
        return out;
    }
    const auto [format, data] = image_data(picture, *placement);

    out += cursor_to(placement->row, placement->column);
    // a=T: transmit and show; C=1: the cursor stays, so nothing scrolls; q=2: no answers, in
    // every chunk, as kitty 0.26 wants it.
    out += "\x1b_Ga=T,";
    out += format;
    out += ",c=";
    append_decimal(out, placement->columns);
    out += ",r=";
    append_decimal(out, placement->rows);
    out += ",i=";
    append_decimal(out, image_id);
    out += ",p=";
    append_decimal(out, placement_id);
    out += ",C=1,q=2";
    for (std::size_t at = 0; at < data.size(); at += chunk_bytes) {
        if (at > 0) out += "\x1b_Gq=2";
        out += at + chunk_bytes < data.size() ? ",m=1;" : ",m=0;";
        out.append(data, at, chunk_bytes);
        out += "\x1b\\";
    }
    out += end_update;
    return out;
}

std::string KittyEncoder::leave() const {
    std::string out = "\x1b_Ga=d,d=I,i=";
    append_decimal(out, image_id);
    out += ",q=2\x1b\\";
    return out;
}

} // namespace player
