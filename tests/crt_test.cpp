// The VGA monitor's picture (--crt), held to its properties, each on small synthetic frames and
// on real boundaries of both programs and the intro's text screen: light kept, 400 scan lines,
// a pixel's light kept to its neighbours, soft edges that do not smear, a mask that shows, the
// same bytes on every run and code path; and without it, the exact picture as before.
#include "player/export/frame_canvas.h"
#include "player/picture/crt.h"
#include "player/picture/scale.h"
#include "player/session/playback.h"
#include "player/text/font_file.h"
#include "player/text/text_picture.h"
#include "tests/support/pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace player {
namespace {

constexpr Size graphics_size{vga::screen_width, vga::screen_height};
constexpr Size text_size{text_picture_width, text_picture_height};
constexpr std::array<int, 3> band_heights{800, 1080, 1200};

struct Frame {
    std::string name;
    IndexedImage image;
};

// A picture of one colour.
Frame flat_frame(Size size, vga::PaletteEntry colour) {
    Frame frame{
        "flat " + std::to_string(size.width) + "x" + std::to_string(size.height) + " (" +
            std::to_string(colour.red) + ", " + std::to_string(colour.green) + ", " +
            std::to_string(colour.blue) + ")",
        {size.width,
         size.height,
         std::vector<uint8_t>(
             static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 1),
         {}}};
    frame.image.palette[1] = colour;
    return frame;
}

IndexedImage owned(const IndexedPicture& picture) {
    return {picture.width, picture.height,
            std::vector<uint8_t>(picture.indices.begin(), picture.indices.end()), *picture.palette};
}

// Boundaries of every phase of both programs, and the intro's text screen.
const std::vector<Frame>& real_frames() {
    static const std::vector<Frame> frames = [] {
        std::vector<Frame> made;
        for (const auto& [demo, boundary] :
             std::vector<std::pair<const Demo*, int>>{{&intro_demo, 200},
                                                      {&intro_demo, 380},
                                                      {&intro_demo, 560},
                                                      {&intro_demo, 800},
                                                      {&burn_demo, 300},
                                                      {&burn_demo, 1000}}) {
            Playback playback(*demo);
            playback.seek(boundary);
            made.push_back({std::string(demo->name) + " boundary " + std::to_string(boundary),
                            owned(graphics_picture(playback.machine()))});
        }
        Playback playback(intro_demo);
        playback.run_to_end();
        const TextPainter painter(load_psf_font(default_font_path()));
        made.push_back({"intro text screen", painter.paint(playback.machine(), true)});
        return made;
    }();
    return frames;
}

// The 4:3 area of a monitor `height` lines high.
Size monitor(int height) {
    return {height * 4 / 3, height};
}

RgbImage crt(const IndexedPicture& picture, Size size,
             vga::CodePath code_path = vga::fastest_code_path()) {
    // One painter keeps the tables of the last size, which every draw of that size reuses.
    static CrtPainter painter;
    RgbImage image = RgbImage::black(size);
    painter.draw(picture, pixel_area(image), code_path);
    return image;
}

RgbImage nearest(const IndexedPicture& picture, Size size) {
    RgbImage image = RgbImage::black(size);
    scale_nearest(picture, palette_colours(*picture.palette), pixel_area(image));
    return image;
}

// Each channel's light summed over the image, in linear light.
std::array<double, 3> light(const RgbImage& image) {
    std::array<double, 256> decoded{};
    for (std::size_t i = 0; i < decoded.size(); ++i)
        decoded[i] = srgb_to_linear(static_cast<double>(i) / 255);
    std::array<double, 3> sum{};
    for (std::size_t i = 0; i < image.pixels.size(); ++i) sum[i % 3] += decoded[image.pixels[i]];
    return sum;
}

uint8_t channel(const RgbImage& image, int x, int y, int c) {
    return image.pixels[3 * (static_cast<std::size_t>(y) * image.width + x) + c];
}

// A pixel's light, its three channels' added in linear light.
double pixel_light(const RgbImage& image, int x, int y) {
    double sum = 0;
    for (int c = 0; c < 3; ++c) sum += srgb_to_linear(channel(image, x, y, c) / 255.0);
    return sum;
}

// Bright bands down column x of channel c: runs of rows brighter than the rows just above and
// below them, within rows [top, bottom).
int bands(const RgbImage& image, int x, int c, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom;) {
        const uint8_t value = channel(image, x, y, c);
        int end = y + 1;
        while (end < bottom && channel(image, x, end, c) == value) ++end;
        const bool above = y == top || channel(image, x, y - 1, c) < value;
        const bool below = end == bottom || channel(image, x, end, c) < value;
        if (value > 0 && above && below) ++count;
        y = end;
    }
    return count;
}

// The output pixels (columns or rows) whose area meets picture pixels [first, last], in an
// output of `size` pixels.
std::pair<int, int> covering_span(int first, int last, int picture, int size) {
    int from = size;
    int to = -1;
    for (int i = 0; i < size; ++i) {
        if (int64_t{i} * picture < int64_t{last + 1} * size &&
            int64_t{i + 1} * picture > int64_t{first} * size) {
            from = std::min(from, i);
            to = std::max(to, i);
        }
    }
    return {from, to};
}

// The output pixels (columns or rows) that lie wholly within picture pixel `index`.
std::pair<int, int> within_span(int index, int picture, int size) {
    int from = size;
    int to = -1;
    for (int i = 0; i < size; ++i) {
        if (int64_t{i} * picture >= int64_t{index} * size &&
            int64_t{i + 1} * picture <= int64_t{index + 1} * size) {
            from = std::min(from, i);
            to = std::max(to, i);
        }
    }
    return {from, to};
}

// Whether only pixels within the area of picture pixel (x, y) and its eight neighbours differ
// between the two images.
::testing::AssertionResult differs_only_near(const RgbImage& a, const RgbImage& b, Size picture,
                                             int x, int y) {
    const auto [left, right] = covering_span(x - 1, x + 1, picture.width, a.width);
    const auto [top, bottom] = covering_span(y - 1, y + 1, picture.height, a.height);
    for (int row = 0; row < a.height; ++row) {
        for (int column = 0; column < a.width; ++column) {
            if (column >= left && column <= right && row >= top && row <= bottom) continue;
            for (int c = 0; c < 3; ++c) {
                if (channel(a, column, row, c) != channel(b, column, row, c))
                    return ::testing::AssertionFailure()
                           << "output pixel (" << column << ", " << row << ") changed, outside "
                           << left << "-" << right << " x " << top << "-" << bottom;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(Crt, FlatFieldKeepsItsLight) {
    std::vector<Frame> frames;
    for (uint8_t level = 1; level < 64; ++level)
        frames.push_back(flat_frame(graphics_size, {level, level, level}));
    for (const vga::PaletteEntry colour : std::vector<vga::PaletteEntry>{{63, 0, 0},
                                                                         {0, 63, 0},
                                                                         {0, 0, 63},
                                                                         {63, 42, 0},
                                                                         {10, 20, 30},
                                                                         {1, 2, 3},
                                                                         {42, 42, 42}})
        frames.push_back(flat_frame(text_size, colour));
    for (const Size size : {monitor(800), monitor(1080), monitor(1200), Size{1600, 1200},
                            monitor(720), Size{640, 480}}) {
        for (const Frame& frame : frames) {
            SCOPED_TRACE(frame.name + " at " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            const IndexedPicture picture = frame.image.view();
            const auto shown = light(crt(picture, size));
            const auto exact = light(nearest(picture, size));
            for (std::size_t c = 0; c < 3; ++c) {
                if (exact[c] > 0) {
                    EXPECT_NEAR(shown[c] / exact[c], 1.0, 0.05) << "channel " << c;
                }
            }
        }
    }
    // Real pictures are no flat fields, but their light overall is kept as well.
    for (const Frame& frame : real_frames()) {
        for (const Size size : {monitor(1080), Size{1600, 1200}, monitor(720)}) {
            SCOPED_TRACE(frame.name + " at " + std::to_string(size.height) + " lines");
            const auto shown = light(crt(frame.image.view(), size));
            const auto exact = light(nearest(frame.image.view(), size));
            for (std::size_t c = 0; c < 3; ++c) {
                if (exact[c] > 0) {
                    EXPECT_NEAR(shown[c] / exact[c], 1.0, 0.05) << "channel " << c;
                }
            }
        }
    }
}

TEST(Crt, FlatColumnShowsFourHundredScanLines) {
    // Both modes: graphics rows double-scanned, text rows as they are.
    for (const Size picture : {graphics_size, text_size}) {
        for (const vga::PaletteEntry colour : std::vector<vga::PaletteEntry>{
                 {2, 2, 2}, {32, 32, 32}, {63, 63, 63}, {63, 0, 0}, {0, 0, 40}}) {
            const Frame frame = flat_frame(picture, colour);
            const int c = colour.red > 0 ? 0 : 2;
            for (const int height : band_heights) {
                const Size size = monitor(height);
                const RgbImage image = crt(frame.image.view(), size);
                for (int x = 0; x < size.width; ++x) {
                    SCOPED_TRACE(frame.name + " at " + std::to_string(height) + " lines, column " +
                                 std::to_string(x));
                    ASSERT_EQ(bands(image, x, c, 0, height), CrtParameters::scan_lines);
                }
            }
        }
    }
    // In real pictures: two bands a row down every run of rows of one colour in a column
    // (rows within a run, whose neighbours are of the same colour).
    int runs = 0;
    for (const Frame& frame : real_frames()) {
        if (frame.image.height != vga::screen_height) continue;
        const IndexedPicture picture = frame.image.view();
        for (const int height : band_heights) {
            const Size size = monitor(height);
            const RgbImage image = crt(picture, size);
            for (int x = 8; x < picture.width; x += 16) {
                for (int y = 0; y < picture.height;) {
                    const uint8_t index =
                        picture.indices[static_cast<std::size_t>(y) * picture.width + x];
                    int end = y + 1;
                    while (end < picture.height &&
                           picture.indices[static_cast<std::size_t>(end) * picture.width + x] ==
                               index)
                        ++end;
                    // Its brightest channel short of full light: at full light the beam
                    // blooms to fill the gaps all but a level, as much as keeping the light
                    // allows (the flat fields above show those bands).
                    const vga::PaletteEntry colour = (*picture.palette)[index];
                    const std::array<int, 3> levels{colour.red, colour.green, colour.blue};
                    int c = -1;
                    for (int channel_index = 0; channel_index < 3; ++channel_index) {
                        const int level = levels[static_cast<std::size_t>(channel_index)];
                        if (level > 0 && level < 56 &&
                            (c < 0 || level > levels[static_cast<std::size_t>(c)]))
                            c = channel_index;
                    }
                    const int inner = end - y - 2;
                    if (inner >= 4 && c >= 0) {
                        SCOPED_TRACE(frame.name + " at " + std::to_string(height) +
                                     " lines, column " + std::to_string(x) + ", rows " +
                                     std::to_string(y + 1) + " to " + std::to_string(end - 2));
                        // The output rows of the run's inner rows, from a dark gap to a dark gap.
                        const int top = (y + 1) * height / picture.height;
                        const int bottom = (end - 1) * height / picture.height;
                        const int output_x = (2 * x + 1) * size.width / (2 * picture.width);
                        EXPECT_NEAR(bands(image, output_x, c, top, bottom), 2 * inner, 1);
                        ++runs;
                    }
                    y = end;
                }
            }
        }
    }
    EXPECT_GT(runs, 100);
}

TEST(Crt, BelowEightHundredLinesTheScanLinesFillTheirPitch) {
    const Frame frame = flat_frame(graphics_size, {32, 32, 32});
    for (const int height : {200, 480, 720, 799}) {
        SCOPED_TRACE(std::to_string(height) + " lines");
        const RgbImage image = crt(frame.image.view(), monitor(height));
        for (int y = 1; y < height; ++y)
            ASSERT_EQ(channel(image, 0, y, 1), channel(image, 0, 0, 1)) << "row " << y;
    }
}

TEST(Crt, OneLitPixelLightsNothingBeyondItsNeighbours) {
    struct Lit {
        Size picture;
        int x;
        int y;
    };
    const std::vector<Lit> pixels{{graphics_size, 160, 100}, {graphics_size, 0, 0},
                                  {graphics_size, 319, 199}, {graphics_size, 7, 150},
                                  {text_size, 360, 200},     {text_size, 719, 0}};
    for (const Lit& lit : pixels) {
        Frame frame = flat_frame(lit.picture, {63, 63, 63});
        std::fill(frame.image.indices.begin(), frame.image.indices.end(), uint8_t{0});
        frame.image.indices[static_cast<std::size_t>(lit.y) * lit.picture.width + lit.x] = 1;
        const Frame black = flat_frame(lit.picture, {0, 0, 0});
        for (const Size size : {monitor(800), monitor(1080), Size{1600, 1200}, monitor(720),
                                Size{640, 480}, Size{2880, 2160}}) {
            SCOPED_TRACE(std::to_string(lit.x) + ", " + std::to_string(lit.y) + " of " +
                         std::to_string(lit.picture.width) + " at " + std::to_string(size.width) +
                         "x" + std::to_string(size.height));
            const RgbImage image = crt(frame.image.view(), size);
            EXPECT_TRUE(
                differs_only_near(image, crt(black.image.view(), size), lit.picture, lit.x, lit.y));
            const auto [left, right] = covering_span(lit.x, lit.x, lit.picture.width, size.width);
            const auto [top, bottom] = covering_span(lit.y, lit.y, lit.picture.height, size.height);
            EXPECT_GT(channel(image, (left + right) / 2, (top + bottom) / 2, 1), 0);
        }
    }
    // In real pictures: one pixel changed changes nothing beyond its neighbours.
    for (const Frame& frame : real_frames()) {
        Frame changed = frame;
        const int x = frame.image.width / 3;
        const int y = frame.image.height / 2;
        uint8_t& index = changed.image.indices[static_cast<std::size_t>(y) * frame.image.width + x];
        index = static_cast<uint8_t>(index == 15 ? 0 : 15);
        for (const Size size : {monitor(1080), monitor(720)}) {
            SCOPED_TRACE(frame.name + " at " + std::to_string(size.height) + " lines");
            EXPECT_TRUE(differs_only_near(crt(frame.image.view(), size),
                                          crt(changed.image.view(), size),
                                          {frame.image.width, frame.image.height}, x, y));
        }
    }
}

TEST(Crt, EdgesAreSoftButNeighboursDoNotSmear) {
    // Alternate columns lit and black, the sharpest pattern there is. Light is compared over
    // the three channels, as the mask moves it between them.
    for (const Size picture : {graphics_size, text_size}) {
        Frame frame = flat_frame(picture, {48, 48, 48});
        for (std::size_t i = 0; i < frame.image.indices.size(); ++i)
            frame.image.indices[i] = static_cast<uint8_t>((i % picture.width) % 2);
        for (const Size size : {monitor(1080), Size{1600, 1200}, Size{2880, 2160}}) {
            SCOPED_TRACE(std::to_string(picture.width) + " columns at " +
                         std::to_string(size.width));
            const RgbImage image = crt(frame.image.view(), size);
            // The row where a scan line is brightest.
            int y = 0;
            for (int row = 0; row < size.height / 100; ++row)
                if (pixel_light(image, 1, row) > pixel_light(image, 1, y)) y = row;
            int soft = 0;
            for (int column = 2; column + 1 < picture.width; column += 2) {
                SCOPED_TRACE("column " + std::to_string(column));
                const auto [left, right] = within_span(column, picture.width, size.width);
                const auto [lit_left, lit_right] =
                    within_span(column + 1, picture.width, size.width);
                double lit = 0;
                for (int x = lit_left; x <= lit_right; ++x)
                    lit = std::max(lit, pixel_light(image, x, y));
                // The black column's middle half keeps its own colour: its neighbours' light
                // reaches only its edges. Where no output pixel lies within that half, the
                // column stays far darker than its lit neighbours all the same.
                for (int x = left; x <= right; ++x) {
                    const bool in_middle =
                        4 * int64_t{x} * picture.width >= (4 * int64_t{column} + 1) * size.width &&
                        4 * int64_t{x + 1} * picture.width <=
                            (4 * int64_t{column} + 3) * size.width;
                    ASSERT_LT(pixel_light(image, x, y), (in_middle ? 0.05 : 0.5) * lit)
                        << "output column " << x;
                }
                // At its edge with the lit column, some light between the two.
                const auto [edge_left, edge_right] =
                    covering_span(column, column + 1, picture.width, size.width);
                for (int x = edge_left; x <= edge_right; ++x) {
                    const double between = pixel_light(image, x, y);
                    if (between > 0.05 * lit && between < 0.9 * lit) {
                        ++soft;
                        break;
                    }
                }
            }
            EXPECT_GT(soft, picture.width / 2 - 2) << "soft edges";
        }
    }
}

TEST(Crt, TheApertureGrilleShows) {
    const Frame frame = flat_frame(graphics_size, {32, 32, 32});
    for (const Size size : {monitor(1080), monitor(1200), Size{2880, 2160}, monitor(720)}) {
        SCOPED_TRACE(std::to_string(size.height) + " lines");
        const RgbImage image = crt(frame.image.view(), size);
        // Down each column, each channel is brighter on its own stripe than on the others.
        for (int x = 3; x + 3 < size.width; ++x) {
            std::array<int, 3> sums{};
            for (int y = 0; y < size.height; ++y)
                for (int c = 0; c < 3; ++c)
                    sums[static_cast<std::size_t>(c)] += channel(image, x, y, c);
            const auto stripe = static_cast<std::size_t>(x % CrtParameters::mask_pitch);
            for (std::size_t c = 0; c < 3; ++c) {
                if (c != stripe) {
                    ASSERT_GT(sums[stripe], sums[c] * 5 / 4) << "column " << x;
                }
            }
        }
    }
}

TEST(Crt, SameBytesOnEveryRunAndPath) {
    std::vector<Frame> frames = real_frames();
    frames.push_back(flat_frame(graphics_size, {20, 40, 60}));
    for (const Frame& frame : frames) {
        for (const Size size :
             {monitor(1080), monitor(720), Size{1600, 1200}, Size{641, 399}, Size{250, 190}}) {
            SCOPED_TRACE(frame.name + " at " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            const IndexedPicture picture = frame.image.view();
            const RgbImage plain = crt(picture, size, vga::CodePath::plain);
            for (const vga::CodePath code_path : vga::available_code_paths()) {
                SCOPED_TRACE(std::string(vga::code_path_name(code_path)));
                EXPECT_EQ(test_support::first_difference(crt(picture, size, code_path), plain),
                          std::nullopt);
            }
            // One painter, drawing again into an area inside a larger one and as XRGB.
            CrtPainter painter;
            RgbImage wider = RgbImage::black({size.width + 4, size.height + 2});
            painter.draw(picture, pixel_area(wider).part({2, 1, size.width, size.height}));
            painter.draw(picture, pixel_area(wider).part({2, 1, size.width, size.height}));
            std::vector<uint32_t> xrgb(static_cast<std::size_t>(size.width) * size.height);
            painter.draw(picture, PixelArea<uint32_t>{reinterpret_cast<uint8_t*>(xrgb.data()),
                                                      4 * static_cast<std::ptrdiff_t>(size.width),
                                                      size.width, size.height});
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x) {
                    const uint32_t pixel = xrgb[static_cast<std::size_t>(y) * size.width + x];
                    for (int c = 0; c < 3; ++c) {
                        const uint8_t value = channel(plain, x, y, c);
                        ASSERT_EQ(channel(wider, x + 2, y + 1, c), value) << x << ", " << y;
                        ASSERT_EQ((pixel >> (16 - 8 * c)) & 0xFF, value) << x << ", " << y;
                    }
                }
            }
        }
    }
}

// A run of pictures as a window meets them: boundaries in a row across each change of phase
// (the palette changing alone among them), the text screen with its cursor lit and dark, and
// graphics again.
std::vector<Frame> picture_changes() {
    std::vector<Frame> frames;
    for (const auto& [demo, boundaries] : std::vector<std::pair<const Demo*, std::vector<int>>>{
             {&intro_demo, {1, 2, 3, 339, 340, 341, 342, 403, 404, 405, 406, 657, 658, 659, 900}},
             {&burn_demo, {600, 601, 602}}}) {
        Playback playback(*demo);
        for (const int boundary : boundaries) {
            playback.seek(boundary);
            frames.push_back({std::string(demo->name) + " boundary " + std::to_string(boundary),
                              owned(graphics_picture(playback.machine()))});
        }
    }
    Playback playback(intro_demo);
    playback.run_to_end();
    const TextPainter painter(load_psf_font(default_font_path()));
    for (const bool lit : {true, false, true})
        frames.push_back({std::string("text screen, cursor ") + (lit ? "lit" : "dark"),
                          painter.paint(playback.machine(), lit)});
    frames.push_back(frames.front());
    return frames;
}

// Bands run last to first on this thread, and side by side on threads of their own.
const std::vector<std::pair<std::string, CrtPainter::RunBands>> band_runners{
    {"one band", {}},
    {"bands last to first",
     [](int count, const std::function<void(int)>& draw_band) {
         for (int band = count - 1; band >= 0; --band) draw_band(band);
     }},
    {"bands on threads", [](int count, const std::function<void(int)>& draw_band) {
         std::vector<std::thread> threads;
         threads.reserve(static_cast<std::size_t>(count));
         for (int band = 0; band < count; ++band) threads.emplace_back(draw_band, band);
         for (std::thread& thread : threads) thread.join();
     }}};

// The first pixel of `actual` that differs from `expected`, or of `actual` outside `area` that
// differs from `before`, as "x, y".
std::optional<std::string> first_wrong_pixel(const std::vector<uint32_t>& actual,
                                             const std::vector<uint32_t>& expected,
                                             const std::vector<uint32_t>& before, Size size,
                                             Rect area) {
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * size.width + x;
            const bool inside =
                x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
            if (actual[at] != expected[at] || (!inside && actual[at] != before[at]))
                return std::to_string(x) + ", " + std::to_string(y);
        }
    }
    return std::nullopt;
}

// Drawing only what changed leaves the same bytes as drawing all of it, and writes nothing
// outside the part it says it wrote.
TEST(Crt, DrawingTheChangesGivesTheWholePicture) {
    const std::vector<Frame> frames = picture_changes();
    for (const Size size : {Size{1600, 1200}, monitor(1080), Size{641, 399}, Size{250, 190}}) {
        const std::size_t count = static_cast<std::size_t>(size.width) * size.height;
        const auto area_of = [size](std::vector<uint32_t>& pixels) {
            return PixelArea<uint32_t>{reinterpret_cast<uint8_t*>(pixels.data()),
                                       4 * static_cast<std::ptrdiff_t>(size.width), size.width,
                                       size.height};
        };
        std::vector<std::vector<uint32_t>> expected;
        CrtPainter reference;
        for (const Frame& frame : frames) {
            reference.draw(frame.image.view(), area_of(expected.emplace_back(count)),
                           vga::CodePath::plain);
        }
        for (const vga::CodePath code_path : vga::available_code_paths()) {
            // Bands are the same on every path.
            const std::size_t runners =
                code_path == vga::fastest_code_path() ? band_runners.size() : 1;
            for (const auto& [runner_name, run_bands] : std::span(band_runners).first(runners)) {
                SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + ", " +
                             std::string(vga::code_path_name(code_path)) + ", " + runner_name);
                CrtPainter painter;
                std::vector<uint32_t> pixels(count);
                for (std::size_t i = 0; i < frames.size(); ++i) {
                    const std::vector<uint32_t> before = pixels;
                    const Rect written = painter.draw_changes(
                        frames[i].image.view(), area_of(pixels), i > 0, code_path, run_bands);
                    ASSERT_EQ(first_wrong_pixel(pixels, expected[i], before, size, written),
                              std::nullopt)
                        << frames[i].name;
                }
            }
        }
    }
}

TEST(Crt, WithoutItEveryFrameIsTheExactPicture) {
    for (const Frame& frame : real_frames()) {
        for (const Size size : {Size{1600, 1200}, Size{640, 480}, Size{320, 200}}) {
            SCOPED_TRACE(frame.name + " at " + std::to_string(size.width));
            const Rect area = fit_centred({4, 3}, size);
            FrameCanvas canvas(size);
            const RgbImage expected =
                test_support::placed(test_support::rgb_of(frame.image.view()), area, size);
            EXPECT_EQ(
                test_support::first_difference(canvas.draw(frame.image.view(), area), expected),
                std::nullopt);
        }
    }
}

} // namespace
} // namespace player
