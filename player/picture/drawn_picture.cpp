/*
 * Converts the palette to 32-bit colours and draws the picture, either whole or, where the target
 * still shows the previous one, by its differences from the copy kept here.
 */
#include "player/picture/drawn_picture.h"

namespace player {

Rect DrawnPicture::draw(const IndexedPicture& picture, PixelArea<uint32_t> target, bool kept) {
    std::array<uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb colour = to_rgb((*picture.palette)[i]);
        colours[i] = uint32_t{colour[0]} << 16 | uint32_t{colour[1]} << 8 | colour[2];
    }
    Rect written{0, 0, target.width, target.height};
    // Another picture size changes where pixels land, so it needs a full draw.
    if (kept && held_ && image_.width == picture.width && image_.height == picture.height)
        written = rescale_changes(image_.view(), colours_, picture, colours, target);
    else
        scale_nearest(picture, colours, target);
    // Copied after drawing, because rescale_changes compares against the previous picture and
    // colours.
    image_.assign(picture);
    colours_ = colours;
    held_ = true;
    return written;
}

} // namespace player
