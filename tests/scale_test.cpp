// The window's scaler against scale_nearest, the mapping the screenshots and exporters use.
#include "player/session/picture.h"
#include "player/session/scale.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace player {
namespace {

constexpr uint32_t untouched = 0xDEADBEEF;

uint32_t next_random(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

vga::Machine random_machine() {
    vga::Machine machine;
    uint32_t state = 7;
    for (auto& entry : machine.palette) {
        entry.red = static_cast<uint8_t>(next_random(state) % 64);
        entry.green = static_cast<uint8_t>(next_random(state) % 64);
        entry.blue = static_cast<uint8_t>(next_random(state) % 64);
    }
    for (auto& index : machine.video_memory) index = static_cast<uint8_t>(next_random(state));
    return machine;
}

// A target inside a larger buffer, as an area centred in a window is: rows further apart
// than the target is wide, and the target away from the buffer's first pixel.
struct Canvas {
    static constexpr int margin = 3;
    int width;
    int height;
    std::vector<uint32_t> pixels;
    Canvas(int target_width, int target_height)
        : width(target_width + 2 * margin), height(target_height + 2 * margin),
          pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), untouched) {}
    XrgbTarget target(int target_width, int target_height) {
        return {reinterpret_cast<uint8_t*>(pixels.data() + margin * width + margin), 4 * width,
                target_width, target_height};
    }
};

// Every pixel of the target as `expected`, and every pixel around it as it was.
void expect_same(const Canvas& canvas, const RgbImage& expected) {
    int wrong = 0;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const int ex = x - Canvas::margin;
            const int ey = y - Canvas::margin;
            uint32_t want = untouched;
            if (ex >= 0 && ey >= 0 && ex < expected.width && ey < expected.height) {
                const uint8_t* rgb =
                    expected.pixels.data() + 3 * (static_cast<std::size_t>(ey) * expected.width +
                                                  static_cast<std::size_t>(ex));
                want = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]};
            }
            const uint32_t got = canvas.pixels[static_cast<std::size_t>(y) * canvas.width +
                                               static_cast<std::size_t>(x)];
            if (got != want && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << ex << "," << ey << ": " << std::hex << got
                              << " instead of " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

struct Size2 {
    int width;
    int height;
};

// Odd sizes up and down, whole multiples, the default window and a letterboxed full HD area.
const Size2 sizes[] = {{1, 1},     {7, 3},     {333, 251},   {320, 200},
                       {640, 400}, {960, 720}, {1440, 1080}, {1919, 1081}};

TEST(XrgbScale, GraphicsAgreesWithScaleNearest) {
    const vga::Machine machine = random_machine();
    const RgbImage picture = graphics_picture(machine);
    for (const Size2 size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Canvas canvas(size.width, size.height);
        scale_graphics_into(machine, canvas.target(size.width, size.height));
        expect_same(canvas, scale_nearest(picture, size.width, size.height));
    }
}

TEST(XrgbScale, RgbAgreesWithScaleNearest) {
    RgbImage source{13, 7, std::vector<uint8_t>(3 * 13 * 7)};
    uint32_t state = 11;
    for (auto& byte : source.pixels) byte = static_cast<uint8_t>(next_random(state));
    for (const Size2 size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Canvas canvas(size.width, size.height);
        scale_rgb_into(source, canvas.target(size.width, size.height));
        expect_same(canvas, scale_nearest(source, size.width, size.height));
    }
}

} // namespace
} // namespace player
