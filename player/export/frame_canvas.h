#pragma once

#include "player/picture/crt.h"
#include "player/picture/layout.h"
#include "player/picture/picture.h"

namespace player {

// One frame of an export: black, with a picture scaled by nearest neighbour into an area of it,
// or with `crt` drawn as a VGA monitor showed it. The borders are black once and stay so while
// the area stays the same.
class FrameCanvas {
  public:
    explicit FrameCanvas(Size size, bool crt = false) : image_(RgbImage::black(size)), crt_(crt) {}

    // The frame with `picture` in `area`; valid until the next draw.
    const RgbImage& draw(const IndexedPicture& picture, Rect area);

  private:
    RgbImage image_;
    Rect area_{0, 0, image_.width, image_.height};
    bool crt_ = false;
    CrtPainter crt_painter_;
};

} // namespace player
