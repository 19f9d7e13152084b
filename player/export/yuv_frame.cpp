#include "player/export/yuv_frame.h"

#include "player/picture/scale.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace player {

namespace {

// BT.601's weights (Kr 0.299, Kb 0.114) scaled to limited range in 16-bit fixed point: Y' takes
// 219 / 255 of the range, Cb and Cr 224 / 255 of it. The luma weights add up to the rounded
// 219 / 255 and each row of chroma weights to 0, so black, white and every grey map exactly.
constexpr int fraction_bits = 16;
constexpr int32_t one = 1 << fraction_bits;
constexpr int32_t y_red = 16829;
constexpr int32_t y_blue = 6416;
constexpr int32_t y_green = 56284 - y_red - y_blue;
constexpr int32_t cb_red = -9714;
constexpr int32_t cb_blue = 28784;
constexpr int32_t cb_green = -cb_red - cb_blue;
constexpr int32_t cr_red = 28784;
constexpr int32_t cr_blue = -4681;
constexpr int32_t cr_green = -cr_red - cr_blue;
constexpr int32_t y_offset = 16 * one + one / 2; // black's level, and rounding
// Chroma from the sums of four pixels: two more fraction bits.
constexpr int32_t chroma_offset = 128 * 4 * one + 2 * one;

uint8_t luma(const uint8_t* rgb) {
    return static_cast<uint8_t>((y_red * rgb[0] + y_green * rgb[1] + y_blue * rgb[2] + y_offset) >>
                                fraction_bits);
}

// From sums of red, green and blue over four pixels; the result is never negative.
uint8_t chroma(int32_t red, int32_t green, int32_t blue, int32_t red_weight, int32_t green_weight,
               int32_t blue_weight) {
    return static_cast<uint8_t>(
        (red_weight * red + green_weight * green + blue_weight * blue + chroma_offset) >>
        (fraction_bits + 2));
}

// Cb and Cr of a block from the sums of its pixels' red, green and blue.
std::array<uint8_t, 2> block_chroma(int32_t red, int32_t green, int32_t blue) {
    return {chroma(red, green, blue, cb_red, cb_green, cb_blue),
            chroma(red, green, blue, cr_red, cr_green, cr_blue)};
}

} // namespace

YCbCr to_ycbcr(const Rgb& colour) {
    const auto [cb, cr] = block_chroma(4 * colour[0], 4 * colour[1], 4 * colour[2]);
    return {luma(colour.data()), cb, cr};
}

namespace {

uint32_t key_of(const uint8_t* rgb) {
    return uint32_t{rgb[0]} | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]} << 16;
}

// The frames are blocks of one colour, scaled by nearest neighbour: the last colour's values
// are usually the next one's.
class LastColour {
  public:
    uint8_t luma_of(const uint8_t* rgb) {
        const uint32_t key = key_of(rgb);
        if (key != luma_key_) {
            luma_key_ = key;
            luma_ = luma(rgb);
        }
        return luma_;
    }

    // Cb and Cr of a 2 x 2 block, from its two rows of two pixels.
    std::array<uint8_t, 2> chroma_of(const uint8_t* top, const uint8_t* bottom) {
        const uint32_t key = key_of(top);
        const bool one_colour =
            key == key_of(top + 3) && key == key_of(bottom) && key == key_of(bottom + 3);
        if (one_colour && key == chroma_key_) return chroma_;
        const std::array<uint8_t, 2> values = block_chroma(top[0] + top[3] + bottom[0] + bottom[3],
                                                           top[1] + top[4] + bottom[1] + bottom[4],
                                                           top[2] + top[5] + bottom[2] + bottom[5]);
        if (one_colour) {
            chroma_key_ = key;
            chroma_ = values;
        }
        return values;
    }

  private:
    static constexpr uint32_t none = 1U << 24; // no 24-bit colour
    uint32_t luma_key_ = none;
    uint8_t luma_ = 0;
    uint32_t chroma_key_ = none;
    std::array<uint8_t, 2> chroma_{};
};

// Where the three planes of a frame begin.
struct Planes {
    uint8_t* y;
    uint8_t* cb;
    uint8_t* cr;
};

Planes planes_of(Size size, std::vector<uint8_t>& planes) {
    const std::size_t luma_bytes =
        static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    planes.resize(luma_bytes + 2 * (luma_bytes / 4));
    return {planes.data(), planes.data() + luma_bytes, planes.data() + luma_bytes + luma_bytes / 4};
}

} // namespace

void to_yuv420(const RgbImage& frame, std::vector<uint8_t>& planes) {
    const auto width = static_cast<std::size_t>(frame.width);
    const auto height = static_cast<std::size_t>(frame.height);
    const std::size_t chroma_width = width / 2;
    const Planes out = planes_of({frame.width, frame.height}, planes);
    LastColour last;
    for (std::size_t row = 0; row < height; row += 2) {
        const uint8_t* top = frame.pixels.data() + 3 * row * width;
        const uint8_t* bottom = top + 3 * width;
        uint8_t* y_top = out.y + row * width;
        uint8_t* y_bottom = y_top + width;
        uint8_t* cb = out.cb + row / 2 * chroma_width;
        uint8_t* cr = out.cr + row / 2 * chroma_width;
        for (std::size_t x = 0; x < chroma_width; ++x, top += 6, bottom += 6) {
            y_top[2 * x] = last.luma_of(top);
            y_top[2 * x + 1] = last.luma_of(top + 3);
            y_bottom[2 * x] = last.luma_of(bottom);
            y_bottom[2 * x + 1] = last.luma_of(bottom + 3);
            const std::array<uint8_t, 2> chroma = last.chroma_of(top, bottom);
            cb[x] = chroma[0];
            cr[x] = chroma[1];
        }
    }
}

namespace {

// A pixel of the frame as a palette index, or the black around the picture.
constexpr uint16_t border = 256;

// The palette's colours and their Y', Cb and Cr, the black border's last.
struct PaletteYuv {
    std::array<Rgb, 257> rgb{};
    std::array<uint8_t, 257> y{};
    std::array<uint8_t, 257> cb{};
    std::array<uint8_t, 257> cr{};

    explicit PaletteYuv(const vga::Palette& palette) {
        const std::array<Rgb, 256> colours = palette_colours(palette);
        std::copy(colours.begin(), colours.end(), rgb.begin());
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            const YCbCr value = to_ycbcr(rgb[i]);
            y[i] = value.y;
            cb[i] = value.cb;
            cr[i] = value.cr;
        }
    }
};

// Frame rows as palette indices: the source row each shows, sampled by nearest neighbour as
// scale_nearest samples it, with the border around it.
class FrameRows {
  public:
    FrameRows(const IndexedPicture& picture, Rect area, Size size)
        : picture_(&picture), area_(area), columns_(static_cast<std::size_t>(size.width), outside) {
        for (int x = 0; x < area.width; ++x) {
            columns_[static_cast<std::size_t>(area.x + x)] =
                static_cast<uint16_t>(nearest_source(x, picture.width, area.width));
        }
    }

    // The source row frame row y shows, or -1 for the border.
    int source_row(int y) const {
        if (y < area_.y || y >= area_.y + area_.height) return -1;
        return nearest_source(y - area_.y, picture_->height, area_.height);
    }

    // The pixels of a row that shows `source_row`.
    void fill(int source_row, std::vector<uint16_t>& row) const {
        row.resize(columns_.size());
        if (source_row < 0) {
            std::fill(row.begin(), row.end(), border);
            return;
        }
        const uint8_t* indices =
            picture_->indices.data() +
            static_cast<std::size_t>(source_row) * static_cast<std::size_t>(picture_->width);
        for (std::size_t x = 0; x < columns_.size(); ++x)
            row[x] = columns_[x] == outside ? border : indices[columns_[x]];
    }

  private:
    static constexpr uint16_t outside = UINT16_MAX;

    const IndexedPicture* picture_;
    Rect area_;
    std::vector<uint16_t> columns_; // the source column each frame column shows, or outside
};

} // namespace

void to_yuv420(const IndexedPicture& picture, Rect area, Size size, std::vector<uint8_t>& planes) {
    const auto width = static_cast<std::size_t>(size.width);
    const std::size_t chroma_width = width / 2;
    const Planes out = planes_of(size, planes);
    const PaletteYuv colours(*picture.palette);
    const FrameRows rows(picture, area, size);
    std::vector<uint16_t> top;
    std::vector<uint16_t> bottom;
    // The source rows of the last pair of frame rows made.
    int made_top = -2;
    int made_bottom = -2;
    for (int row = 0; row < size.height; row += 2) {
        const auto at = static_cast<std::size_t>(row);
        uint8_t* y_top = out.y + at * width;
        uint8_t* y_bottom = y_top + width;
        uint8_t* cb = out.cb + at / 2 * chroma_width;
        uint8_t* cr = out.cr + at / 2 * chroma_width;
        const int source_top = rows.source_row(row);
        const int source_bottom = rows.source_row(row + 1);
        if (source_top == made_top && source_bottom == made_bottom) {
            std::memcpy(y_top, y_top - 2 * width, 2 * width);
            std::memcpy(cb, cb - chroma_width, chroma_width);
            std::memcpy(cr, cr - chroma_width, chroma_width);
            continue;
        }
        if (source_top == made_bottom)
            top.swap(bottom);
        else
            rows.fill(source_top, top);
        rows.fill(source_bottom, bottom);
        made_top = source_top;
        made_bottom = source_bottom;
        for (std::size_t x = 0; x < width; ++x) y_top[x] = colours.y[top[x]];
        if (source_bottom == source_top)
            std::memcpy(y_bottom, y_top, width);
        else
            for (std::size_t x = 0; x < width; ++x) y_bottom[x] = colours.y[bottom[x]];
        for (std::size_t x = 0; x < chroma_width; ++x) {
            const uint16_t a = top[2 * x];
            const uint16_t b = top[2 * x + 1];
            const uint16_t c = bottom[2 * x];
            const uint16_t d = bottom[2 * x + 1];
            if (a == b && a == c && a == d) {
                cb[x] = colours.cb[a];
                cr[x] = colours.cr[a];
                continue;
            }
            const Rgb& p = colours.rgb[a];
            const Rgb& q = colours.rgb[b];
            const Rgb& r = colours.rgb[c];
            const Rgb& s = colours.rgb[d];
            const auto [block_cb, block_cr] = block_chroma(
                p[0] + q[0] + r[0] + s[0], p[1] + q[1] + r[1] + s[1], p[2] + q[2] + r[2] + s[2]);
            cb[x] = block_cb;
            cr[x] = block_cr;
        }
    }
}

} // namespace player
