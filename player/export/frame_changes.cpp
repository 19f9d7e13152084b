/*
 * Reduces a run of full frames to the rectangles that changed, and queues how long each change
 * shows. add compares a frame with the last one kept: an equal frame lengthens the newest
 * duration, a different one starts a new change. The newest duration can still grow, so it must
 * stay in the queue until the next change has started or no frames remain.
 */
#include "player/export/frame_changes.h"

#include <algorithm>
#include <cstring>

namespace player {

namespace {

std::size_t row_bytes(const RgbImage& image) {
    return 3 * static_cast<std::size_t>(image.width);
}

// The smallest rectangle holding every pixel that differs between two frames of one size;
// empty when none does.
Rect changed_rect(const RgbImage& before, const RgbImage& after) {
    // The bounds start inside out, so the first differing row sets them all; a bottom still at -1
    // means that the frames are equal.
    int left = after.width, right = -1, top = after.height, bottom = -1;
    const std::size_t bytes = row_bytes(after);
    for (int y = 0; y < after.height; ++y) {
        const uint8_t* a = before.pixels.data() + static_cast<std::size_t>(y) * bytes;
        const uint8_t* b = after.pixels.data() + static_cast<std::size_t>(y) * bytes;
        if (std::memcmp(a, b, bytes) == 0) continue;
        top = std::min(top, y);
        bottom = y;
        // Each scan stops at the bound found so far, as only pixels outside it can widen the
        // rectangle. With bounds 10 to 20, a row differing from 12 to 25 leaves left at 10 and
        // moves right to 25.
        int x = 0;
        while (x < left && std::memcmp(a + 3 * x, b + 3 * x, 3) == 0) ++x;
        left = std::min(left, x);
        x = after.width - 1;
        while (x > right && std::memcmp(a + 3 * x, b + 3 * x, 3) == 0) --x;
        right = std::max(right, x);
    }
    if (bottom < 0) return {};
    // Both bounds are inclusive, hence the 1: a single changed pixel gives a width of 1.
    return {left, top, right - left + 1, bottom - top + 1};
}

// The pixels of `rect` of an image.
RgbImage crop(const RgbImage& image, Rect rect) {
    RgbImage part = RgbImage::black({rect.width, rect.height});
    const std::size_t bytes = row_bytes(part);
    for (int y = 0; y < rect.height; ++y) {
        const uint8_t* from = image.pixels.data() +
                              static_cast<std::size_t>(rect.y + y) * row_bytes(image) +
                              3 * static_cast<std::size_t>(rect.x);
        std::memcpy(part.pixels.data() + static_cast<std::size_t>(y) * bytes, from, bytes);
    }
    return part;
}

} // namespace

FrameChanges::FrameChanges(Size size, int64_t longest_duration, bool even_offsets)
    : longest_(longest_duration), even_offsets_(even_offsets), canvas_(RgbImage::black(size)) {}

FrameChange FrameChanges::change(Rect rect, const RgbImage& frame) const {
    // Odd offsets move back by one and the size grows to match: x 5 with width 3 becomes x 4 with
    // width 4, keeping the right edge. The sizes go first because they need the old offsets.
    if (even_offsets_) {
        rect.width += rect.x % 2;
        rect.height += rect.y % 2;
        rect.x -= rect.x % 2;
        rect.y -= rect.y % 2;
    }
    // canvas_ must still hold the previous frame here, so add overwrites it only afterwards.
    return {rect, started_ ? crop(canvas_, rect) : RgbImage{}, crop(frame, rect)};
}

std::optional<FrameChange> FrameChanges::add(const RgbImage& frame, int64_t duration) {
    if (duration <= 0) return std::nullopt;
    std::optional<FrameChange> started;
    if (!started_) {
        started = change({0, 0, frame.width, frame.height}, frame);
    } else if (const Rect rect = changed_rect(canvas_, frame); rect.width > 0) {
        started = change(rect, frame);
    } else if (durations_.back() + duration <= longest_) {
        durations_.back() += duration;
        return std::nullopt;
    } else {
        // Nothing changed, but the sum would pass the longest duration: with a limit of 100, 90
        // and 20 do not fit together. One unchanged corner pixel then carries the new 20.
        started = change({0, 0, 1, 1}, frame);
    }
    canvas_.pixels = frame.pixels;
    started_ = true;
    durations_.push_back(duration);
    return started;
}

int64_t FrameChanges::take_duration() {
    const int64_t duration = durations_.front();
    durations_.pop_front();
    return duration;
}

} // namespace player
