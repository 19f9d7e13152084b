#include "player/terminal/pixel_fit.h"

#include "player/session/scale.h"

#include <algorithm>

namespace player {

Size shape_size(bool aspect) {
    return shown_size(vga::screen_width, aspect);
}

PixelFit fit_whole_multiple(bool aspect, Size area) {
    const Size shape = shape_size(aspect);
    const int scale = std::min(area.width / shape.width, area.height / shape.height);
    if (scale >= 1) return {scale, {scale * shape.width, scale * shape.height}};
    const Rect fitted = fit_centred(shape, area);
    return {0, {fitted.width, fitted.height}};
}

std::vector<uint8_t> scaled_indices(const IndexedPicture& picture, bool aspect, PixelFit fit) {
    const auto area_of = [](std::vector<uint8_t>& indices, Size size) {
        return PixelArea<uint8_t>{indices.data(), size.width, size.width, size.height};
    };
    std::vector<uint8_t> scaled(static_cast<std::size_t>(fit.size.width) *
                                static_cast<std::size_t>(fit.size.height));
    if (fit.scale == 0) {
        scale_nearest(picture, index_colours(), area_of(scaled, fit.size));
        return scaled;
    }
    const Size shape = shape_size(aspect);
    std::vector<uint8_t> shaped(static_cast<std::size_t>(shape.width) *
                                static_cast<std::size_t>(shape.height));
    scale_nearest(picture, index_colours(), area_of(shaped, shape));
    const IndexedPicture shaped_picture{shape.width, shape.height, shaped, picture.palette};
    scale_nearest(shaped_picture, index_colours(), area_of(scaled, fit.size));
    return scaled;
}

} // namespace player
