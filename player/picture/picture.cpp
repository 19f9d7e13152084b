/*
 * Makes palette look-ups, a view of the machine's visible screen that copies nothing, and owned
 * copies of such views.
 */
#include "player/picture/picture.h"

#include <algorithm>

namespace player {

std::array<Rgb, 256> palette_colours(const vga::Palette& palette) {
    std::array<Rgb, 256> colours{};
    std::transform(palette.begin(), palette.end(), colours.begin(), to_rgb);
    return colours;
}

IndexedPicture graphics_picture(const vga::Machine& machine) {
    return {vga::screen_width, vga::screen_height,
            std::span(machine.video_memory).first(vga::visible_bytes), &machine.palette};
}

void IndexedImage::assign(const IndexedPicture& picture) {
    width = picture.width;
    height = picture.height;
    // `picture` must not be a view of this same image, as a vector cannot be assigned from its own
    // elements.
    indices.assign(picture.indices.begin(), picture.indices.end());
    palette = *picture.palette;
}

} // namespace player
