#include "player/session/scale.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace player {

namespace {

uint32_t to_xrgb(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t{red} << 16 | uint32_t{green} << 8 | uint32_t{blue};
}

// Writes a line into the target with stores that bypass the cache: the target is read next by
// someone else (the display, a graphics driver), and a line already in the cache only costs.
void stream_line(uint32_t* to, const uint32_t* from, int count) {
#if defined(__SSE2__)
    int x = 0;
    for (; x < count && reinterpret_cast<std::uintptr_t>(to + x) % 16 != 0; ++x) to[x] = from[x];
    for (; x + 4 <= count; x += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + x), four);
    }
    for (; x < count; ++x) to[x] = from[x];
#else
    std::memcpy(to, from, 4 * static_cast<std::size_t>(count));
#endif
}

// fill_row(row, line) writes the source_width pixels of source row `row` into line.
template <class FillRow>
void scale_rows(int source_width, int source_height, XrgbTarget target, FillRow fill_row) {
    if (target.width <= 0 || target.height <= 0) return;
    std::vector<uint32_t> source_line(static_cast<std::size_t>(source_width));
    std::vector<uint32_t> scaled_line(static_cast<std::size_t>(target.width));
    std::vector<int> column(static_cast<std::size_t>(target.width));
    for (int x = 0; x < target.width; ++x)
        column[static_cast<std::size_t>(x)] = nearest_source(x, source_width, target.width);
    int previous_row = -1;
    for (int y = 0; y < target.height; ++y) {
        const int row = nearest_source(y, source_height, target.height);
        if (row != previous_row) {
            fill_row(row, source_line.data());
            for (std::size_t x = 0; x < scaled_line.size(); ++x)
                scaled_line[x] = source_line[static_cast<std::size_t>(column[x])];
            previous_row = row;
        }
        stream_line(reinterpret_cast<uint32_t*>(target.pixels + static_cast<std::ptrdiff_t>(y) *
                                                                    target.pitch_bytes),
                    scaled_line.data(), target.width);
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

} // namespace

void scale_graphics_into(const vga::Machine& machine, XrgbTarget target) {
    std::array<uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb colour = to_rgb(machine.palette[i]);
        colours[i] = to_xrgb(colour[0], colour[1], colour[2]);
    }
    scale_rows(vga::screen_width, vga::screen_height, target, [&](int row, uint32_t* line) {
        const uint8_t* indices =
            machine.video_memory.data() + static_cast<std::size_t>(row) * vga::screen_width;
        for (int x = 0; x < vga::screen_width; ++x) line[x] = colours[indices[x]];
    });
}

void scale_rgb_into(const RgbImage& source, XrgbTarget target) {
    scale_rows(source.width, source.height, target, [&](int row, uint32_t* line) {
        const uint8_t* rgb =
            source.pixels.data() + 3 * static_cast<std::size_t>(row) * source.width;
        for (int x = 0; x < source.width; ++x)
            line[x] = to_xrgb(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
    });
}

} // namespace player
