#pragma once

#include "player/picture/layout.h"
#include "player/picture/picture.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace player {

// What an animation stores of a frame: the rectangle holding every pixel that differs from the
// frame before (all of the first frame), with those pixels as they were and as they become.
struct FrameChange {
    Rect rect;
    RgbImage before; // empty for the first frame
    RgbImage after;
};

// Frames of one size in order, each shown for a duration, made into the images of an animation
// that draws each image over the one before: a frame like the one before lengthens that image
// (up to the longest duration the format can say, then a new image changes one pixel to
// itself), any other frame starts an image of only what changed. Where a format places images
// only at even offsets (WebP), the rectangle's corner is moved up and left to one.
class FrameChanges {
  public:
    FrameChanges(Size size, int64_t longest_duration, bool even_offsets);

    // The change that starts a new image, or nothing when the frame lengthens the last one.
    std::optional<FrameChange> add(const RgbImage& frame, int64_t duration);
    // The duration of the oldest image not yet taken; final once a later image has begun, or
    // after the last frame.
    int64_t take_duration();

  private:
    FrameChange change(Rect rect, const RgbImage& frame) const;

    int64_t longest_;
    bool even_offsets_;
    RgbImage canvas_; // the last frame, once there is one
    bool started_ = false;
    std::deque<int64_t> durations_;
};

} // namespace player
