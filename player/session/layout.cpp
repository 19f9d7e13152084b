/*
 * Works out where pictures go in an area: the size for a given width, the largest centred fit of a
 * shape, and the largest centred whole multiple of a size. Divisions round down, so an odd pixel
 * left over goes to the right or bottom.
 */
#include "player/session/layout.h"

#include "display/machine.h"

#include <algorithm>

namespace player {

Size shown_size(int width, bool aspect) {
    const Size shape = shown_shape({vga::screen_width, vga::screen_height}, aspect);
    return {width, static_cast<int>(int64_t{width} * shape.height / shape.width)};
}

Rect fit_centred(Size shape, Size area) {
    int width = area.width;
    int height = static_cast<int>(int64_t{area.width} * shape.height / shape.width);
    if (height > area.height) {
        height = area.height;
        width = static_cast<int>(int64_t{area.height} * shape.width / shape.height);
    }
    return {(area.width - width) / 2, (area.height - height) / 2, width, height};
}

Rect fit_whole(Size base, Size area) {
    const int times = std::min(area.width / base.width, area.height / base.height);
    // An area smaller than the base either way gives an empty rectangle, not a shrunken picture.
    if (times < 1) return {};
    const Size size{base.width * times, base.height * times};
    return {(area.width - size.width) / 2, (area.height - size.height) / 2, size.width,
            size.height};
}

} // namespace player
