#include "player/export/yuv_frame.h"

#include <array>

namespace player {

namespace {

// BT.709's weights (Kr 0.2126, Kb 0.0722) scaled to limited range in 16-bit fixed point: Y'
// takes 219 / 255 of the range, Cb and Cr 224 / 255 of it. The luma weights add up to the
// rounded 219 / 255 and each row of chroma weights to 0, so black, white and every grey map
// exactly.
constexpr int fraction_bits = 16;
constexpr int32_t one = 1 << fraction_bits;
constexpr int32_t y_red = 11966;
constexpr int32_t y_blue = 4064;
constexpr int32_t y_green = 56284 - y_red - y_blue;
constexpr int32_t cb_red = -6596;
constexpr int32_t cb_blue = 28784;
constexpr int32_t cb_green = -cb_red - cb_blue;
constexpr int32_t cr_red = 28784;
constexpr int32_t cr_blue = -2639;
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

} // namespace

YCbCr to_ycbcr(const Rgb& colour) {
    const int32_t red = 4 * colour[0];
    const int32_t green = 4 * colour[1];
    const int32_t blue = 4 * colour[2];
    return {luma(colour.data()), chroma(red, green, blue, cb_red, cb_green, cb_blue),
            chroma(red, green, blue, cr_red, cr_green, cr_blue)};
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
        const int32_t red = top[0] + top[3] + bottom[0] + bottom[3];
        const int32_t green = top[1] + top[4] + bottom[1] + bottom[4];
        const int32_t blue = top[2] + top[5] + bottom[2] + bottom[5];
        const std::array<uint8_t, 2> values = {chroma(red, green, blue, cb_red, cb_green, cb_blue),
                                               chroma(red, green, blue, cr_red, cr_green, cr_blue)};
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

} // namespace

void to_yuv420(const RgbImage& frame, std::vector<uint8_t>& planes) {
    const auto width = static_cast<std::size_t>(frame.width);
    const auto height = static_cast<std::size_t>(frame.height);
    const std::size_t luma_bytes = width * height;
    const std::size_t chroma_width = width / 2;
    planes.resize(luma_bytes + 2 * (luma_bytes / 4));
    uint8_t* y_plane = planes.data();
    uint8_t* cb_plane = y_plane + luma_bytes;
    uint8_t* cr_plane = cb_plane + luma_bytes / 4;
    LastColour last;
    for (std::size_t row = 0; row < height; row += 2) {
        const uint8_t* top = frame.pixels.data() + 3 * row * width;
        const uint8_t* bottom = top + 3 * width;
        uint8_t* y_top = y_plane + row * width;
        uint8_t* y_bottom = y_top + width;
        uint8_t* cb = cb_plane + row / 2 * chroma_width;
        uint8_t* cr = cr_plane + row / 2 * chroma_width;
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

} // namespace player
