/*
 * Draws a picture into an area of one reused image.
 */
#include "player/export/frame_canvas.h"

#include "player/picture/scale.h"

#include <algorithm>

namespace player {

const RgbImage& FrameCanvas::draw(const IndexedPicture& picture, Rect area) {
    // Drawing covers only the area, so when it moves, what the old one held must be blacked out
    // first.
    if (area != area_) {
        std::fill(image_.pixels.begin(), image_.pixels.end(), uint8_t{0});
        area_ = area;
    }
    if (crt_)
        crt_painter_.draw(picture, pixel_area(image_).part(area));
    else
        scale_nearest(picture, palette_colours(*picture.palette), pixel_area(image_).part(area));
    return image_;
}

} // namespace player
