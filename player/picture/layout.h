#pragma once

#include <cstdint>

namespace player {

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The shape a picture of `picture` pixels has on screen: 4:3 as a VGA monitor shows both modes
// (each graphics pixel 1.2 times as tall as wide), or square pixels.
constexpr Size shown_shape(Size picture, bool aspect) {
    return aspect ? Size{4, 3} : picture;
}

// The shape of one pixel of a picture of `size` shown at `shape`, as pixels per unit across and
// down (PNG's pHYs chunk), in lowest terms: 6:5 for 320 x 200 at 4:3 (each pixel 1.2 times as
// tall as wide), 27:20 for the text screen's 720 x 400 dots, 1:1 for square pixels.
Size pixels_per_unit(Size size, Size shape);

// The pixel shape of a picture of `size` shown at 4:3 (`aspect`) or with square pixels.
inline Size pixel_shape(Size size, bool aspect) {
    return pixels_per_unit(size, shown_shape(size, aspect));
}

// The graphics picture's size on screen at a given width: 320 x 240 per 320 columns, or
// 320 x 200 with square pixels.
Size shown_size(int width, bool aspect);

// The largest rectangle of `shape` centred in the area.
Rect fit_centred(Size shape, Size area);

// A rectangle of `size` centred in the area.
Rect centred(Size size, Size area);

// The largest whole multiple of `base` that fits in the area, so that every pixel of it covers
// the same number of screen pixels; where not even one fits, the largest size of its shape that
// does, and `scale` is 0.
struct PixelFit {
    int scale = 0;
    Size size;
};
PixelFit fit_whole_multiple(Size base, Size area);

// The same, centred in the area: on a screen, the picture at whole multiples, black around it.
Rect fit_whole_or_shape(Size base, Size area);

// The picture centred in the area with each of its pixels the same whole number of screen pixels
// wide and high, as many rows high as fit, and as many columns wide as bring the picture's shape
// nearest `shape` (fewer rows where not even that many columns fit); empty when no pixel fits.
// A 320 x 200 picture at 4:3 in 1920 x 1080 is 1280 x 1000, each pixel 4 x 5.
Rect fit_whole_pixels(Size picture, Size shape, Size area);

} // namespace player
