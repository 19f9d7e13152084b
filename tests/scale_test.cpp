// The one scaler against the nearest-neighbour rule, pixel by pixel, for each pixel format the
// player writes: indices (PNG), RGB (exports, the terminal) and XRGB (the window).
#include "player/session/scale.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace player {
namespace {

constexpr uint8_t untouched = 0xA5;

uint32_t next_random(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A picture of random indices with a random palette.
struct RandomPicture {
    int width;
    int height;
    std::vector<uint8_t> indices;
    vga::Palette palette{};

    RandomPicture(int picture_width, int picture_height)
        : width(picture_width), height(picture_height),
          indices(static_cast<std::size_t>(picture_width) *
                  static_cast<std::size_t>(picture_height)) {
        uint32_t state = 7;
        for (auto& entry : palette) {
            entry.red = static_cast<uint8_t>(next_random(state) % 64);
            entry.green = static_cast<uint8_t>(next_random(state) % 64);
            entry.blue = static_cast<uint8_t>(next_random(state) % 64);
        }
        for (auto& index : indices) index = static_cast<uint8_t>(next_random(state));
    }
    IndexedPicture view() const { return {width, height, indices, &palette}; }
};

// An area inside a larger buffer, as a picture centred in a window is: rows further apart than
// the area is wide, and the area away from the buffer's first byte.
template <class Pixel> struct Canvas {
    static constexpr int margin = 3;
    int width;
    int height;
    std::vector<uint8_t> bytes;
    Canvas(int area_width, int area_height)
        : width(area_width + 2 * margin), height(area_height + 2 * margin),
          bytes(sizeof(Pixel) * static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                untouched) {}
    std::ptrdiff_t pitch() const { return static_cast<std::ptrdiff_t>(sizeof(Pixel)) * width; }
    PixelArea<Pixel> area(int area_width, int area_height) {
        return PixelArea<Pixel>{bytes.data(), pitch(), width, height}.part(
            {margin, margin, area_width, area_height});
    }
};

// Every pixel of the area as the rule says, and every byte around it as it was.
template <class Pixel>
void expect_nearest(const Canvas<Pixel>& canvas, const RandomPicture& picture,
                    const std::array<Pixel, 256>& colours, int area_width, int area_height) {
    int wrong = 0;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const int ax = x - Canvas<Pixel>::margin;
            const int ay = y - Canvas<Pixel>::margin;
            std::vector<uint8_t> want(sizeof(Pixel), untouched);
            if (ax >= 0 && ay >= 0 && ax < area_width && ay < area_height) {
                const int64_t from_x = int64_t{ax} * picture.width / area_width;
                const int64_t from_y = int64_t{ay} * picture.height / area_height;
                const Pixel& colour = colours[picture.indices[static_cast<std::size_t>(
                    from_y * picture.width + from_x)]];
                std::memcpy(want.data(), &colour, sizeof(Pixel));
            }
            const uint8_t* got = canvas.bytes.data() + y * canvas.pitch() +
                                 static_cast<std::ptrdiff_t>(sizeof(Pixel)) * x;
            if (std::memcmp(got, want.data(), sizeof(Pixel)) != 0 && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << ax << "," << ay << " differs";
        }
    }
    EXPECT_EQ(wrong, 0);
}

struct AreaSize {
    int width;
    int height;
};

// Odd sizes up and down, whole multiples, the default window and a letterboxed full HD area.
const AreaSize sizes[] = {{1, 1},     {7, 3},     {333, 251},   {320, 200},
                          {640, 400}, {960, 720}, {1440, 1080}, {1919, 1081}};

template <class Pixel>
void check_scaler(const std::array<Pixel, 256>& colours, const RandomPicture& picture) {
    for (const AreaSize size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Canvas<Pixel> canvas(size.width, size.height);
        scale_nearest(picture.view(), colours, canvas.area(size.width, size.height));
        expect_nearest(canvas, picture, colours, size.width, size.height);
    }
}

TEST(Scale, EveryPixelFormatFollowsTheNearestNeighbourRule) {
    for (const AreaSize source : {AreaSize{320, 200}, AreaSize{720, 400}, AreaSize{13, 7}}) {
        SCOPED_TRACE("from " + std::to_string(source.width) + "x" + std::to_string(source.height));
        const RandomPicture picture(source.width, source.height);
        {
            SCOPED_TRACE("indices");
            check_scaler(index_colours(), picture);
        }
        {
            SCOPED_TRACE("RGB");
            check_scaler(palette_colours(picture.palette), picture);
        }
        {
            SCOPED_TRACE("XRGB");
            std::array<uint32_t, 256> colours{};
            uint32_t state = 3;
            for (auto& colour : colours) colour = next_random(state);
            check_scaler(colours, picture);
        }
    }
}

TEST(Scale, AnEmptyAreaWritesNothing) {
    const RandomPicture picture(320, 200);
    Canvas<uint8_t> canvas(0, 0);
    scale_nearest(picture.view(), index_colours(), canvas.area(0, 0));
    for (uint8_t byte : canvas.bytes) ASSERT_EQ(byte, untouched);
}

} // namespace
} // namespace player
