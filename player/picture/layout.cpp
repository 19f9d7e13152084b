/*
 * Integer geometry for placing a picture on a screen: sizes from a shape, centring, whole-number
 * scaling and pixel proportions. Shapes are ratios given as a Size, and products are widened to 64
 * bits or double before they are divided. The fitting functions work out a size and leave its
 * position to centred.
 */
#include "player/picture/layout.h"

#include "display/machine.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace player {

Size shown_size(int width, bool aspect) {
    const Size shape = shown_shape({vga::screen_width, vga::screen_height}, aspect);
    return {width, static_cast<int>(int64_t{width} * shape.height / shape.width)};
}

Rect centred(Size size, Size area) {
    return {(area.width - size.width) / 2, (area.height - size.height) / 2, size.width,
            size.height};
}

Size pixels_per_unit(Size size, Size shape) {
    // 320 x 200 at 4:3 gives 960 and 800, whose common divisor 160 leaves 6:5.
    const int64_t across = int64_t{size.width} * shape.height;
    const int64_t down = int64_t{size.height} * shape.width;
    const int64_t common = std::gcd(across, down);
    return {static_cast<int>(across / common), static_cast<int>(down / common)};
}

Rect fit_centred(Size shape, Size area) {
    int width = area.width;
    int height = static_cast<int>(int64_t{area.width} * shape.height / shape.width);
    // Full width is tried first; 4:3 in 1920 x 1080 would be 1440 high, so the height becomes 1080
    // and the width 1440.
    if (height > area.height) {
        height = area.height;
        width = static_cast<int>(int64_t{area.height} * shape.width / shape.height);
    }
    return centred({width, height}, area);
}

PixelFit fit_whole_multiple(Size base, Size area) {
    // The tighter direction decides: 320 x 200 in 1920 x 1080 allows 6 across and 5 down, so 5.
    const int scale = std::min(area.width / base.width, area.height / base.height);
    if (scale >= 1) return {scale, {scale * base.width, scale * base.height}};
    const Rect fitted = fit_centred(base, area);
    return {0, {fitted.width, fitted.height}};
}

Rect fit_whole_or_shape(Size base, Size area) {
    return centred(fit_whole_multiple(base, area).size, area);
}

Rect fit_whole_pixels(Size picture, Size shape, Size area) {
    const int most_columns = area.width / picture.width;
    // How far a picture of `columns` x `rows` per pixel is from the shape, as a ratio.
    const auto distance = [&](int columns, int rows) {
        // The logarithm makes twice too wide count as much as twice too narrow.
        return std::abs(std::log(static_cast<double>(columns) * picture.width * shape.height /
                                 (static_cast<double>(rows) * picture.height * shape.width)));
    };
    // For 320 x 200 at 4:3 in 1920 x 1080, 5 rows need 4.17 columns; 4 is nearer than 5, giving
    // 1280 x 1000.
    for (int rows = area.height / picture.height; rows >= 1 && most_columns >= 1; --rows) {
        // The columns per pixel that give the shape exactly, usually between two whole numbers.
        const double exact = static_cast<double>(rows) * picture.height * shape.width /
                             (static_cast<double>(picture.width) * shape.height);
        const int fewer = std::max(1, static_cast<int>(std::floor(exact)));
        // Too wide even rounded down, so one row fewer is tried, which needs fewer columns.
        if (fewer > most_columns) continue;
        const int more = std::min(most_columns, fewer + 1);
        const int columns = distance(more, rows) < distance(fewer, rows) ? more : fewer;
        return centred({picture.width * columns, picture.height * rows}, area);
    }
    return {};
}

} // namespace player
