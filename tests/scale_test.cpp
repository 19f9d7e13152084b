// The one scaler against the nearest-neighbour rule, pixel by pixel, for each pixel format the
// player writes: indices (PNG), RGB (exports, the terminal) and XRGB (the window).
#include "player/picture/scale.h"
#include "player/session/demo.h"
#include "player/session/playback.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace player {
namespace {

// Scales pictures into buffers filled beforehand with this byte, then compares the bytes: inside
// the area with the colour that whole-number division picks, around it with the fill. Other tests
// show a series of pictures in one kept canvas through rescale_changes and compare it, after each
// picture, with a second canvas scaled whole. That comparison rests on scale_nearest, which the
// first tests hold against the rule itself. Random pictures start from fixed seeds, so each run
// sees the same ones.
constexpr uint8_t untouched = 0xA5;

// A linear congruential step: the unsigned product wraps at 2^32 by definition, and the caller's
// state carries the sequence on. The low bits of such a sequence repeat after a few steps, so the
// lowest eight are dropped, which leaves a number below 2^24.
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
        // The palette is drawn before the indices, so pictures of different sizes get the same
        // one. Each channel stays within 0 to 63, the 6-bit range.
        for (auto& entry : palette) {
            entry.red = static_cast<uint8_t>(next_random(state) % 64);
            entry.green = static_cast<uint8_t>(next_random(state) % 64);
            entry.blue = static_cast<uint8_t>(next_random(state) % 64);
        }
        for (auto& index : indices) index = static_cast<uint8_t>(next_random(state));
    }
    // The view points at this picture's own palette: it must not outlive the picture, and a later
    // change to the palette shows through a view already made.
    IndexedPicture view() const { return {width, height, indices, &palette}; }
};

// An area inside a larger buffer, as a picture centred in a window is: rows further apart than
// the area is wide, and the area away from the buffer's first byte.
template <class Pixel> struct Canvas {
    // In pixels on each side: a 7 x 3 area gets a 13 x 9 canvas, so a write up to three pixels
    // astray lands in bytes that are checked.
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
            // Starts as the fill, so that one comparison serves both the area and the margin.
            std::vector<uint8_t> want(sizeof(Pixel), untouched);
            if (ax >= 0 && ay >= 0 && ax < area_width && ay < area_height) {
                // Rounds down: with 320 picture columns in an area 7 wide, column 3 takes 960 / 7
                // = 137. As ax is below area_width, the result stays below the picture's width; an
                // empty area never gets here, so nothing is divided by zero.
                const int64_t from_x = int64_t{ax} * picture.width / area_width;
                const int64_t from_y = int64_t{ay} * picture.height / area_height;
                const Pixel& colour = colours[picture.indices[static_cast<std::size_t>(
                    from_y * picture.width + from_x)]];
                std::memcpy(want.data(), &colour, sizeof(Pixel));
            }
            const uint8_t* got = canvas.bytes.data() + y * canvas.pitch() +
                                 static_cast<std::ptrdiff_t>(sizeof(Pixel)) * x;
            // Counts every wrong pixel but describes just the first three, so that a broken scaler
            // does not flood the log.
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
    // What is left is the margin alone, 6 x 6 bytes, and all 36 must keep the fill.
    Canvas<uint8_t> canvas(0, 0);
    scale_nearest(picture.view(), index_colours(), canvas.area(0, 0));
    for (uint8_t byte : canvas.bytes) ASSERT_EQ(byte, untouched);
}

std::array<uint32_t, 256> xrgb_colours(const vga::Palette& palette) {
    std::array<uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb colour = to_rgb(palette[i]);
        // Red 1, green 2 and blue 3 become 0x010203; the top byte stays zero.
        colours[i] = uint32_t{colour[0]} << 16 | uint32_t{colour[1]} << 8 | colour[2];
    }
    return colours;
}

// Follows a series of pictures in one canvas by their changes alone, and checks at each that
// the canvas is what scaling the whole picture gives, and that nothing outside the part said
// to be written changed.
class ChangesFollower {
  public:
    explicit ChangesFollower(AreaSize size)
        : size_(size), kept_(size.width, size.height), whole_(size.width, size.height) {}

    void show(const IndexedPicture& picture) {
        const std::array<uint32_t, 256> colours = xrgb_colours(*picture.palette);
        // Back to the fill, so that whole_ owes nothing to the picture before; kept_ is not
        // cleared, as it must get by on changes.
        whole_.bytes.assign(whole_.bytes.size(), untouched);
        scale_nearest(picture, colours, whole_.area(size_.width, size_.height));
        if (shown_.indices.empty()) {
            scale_nearest(picture, colours, kept_.area(size_.width, size_.height));
        } else {
            const std::vector<uint8_t> before = kept_.bytes;
            const Rect written = rescale_changes(shown_.view(), shown_colours_, picture, colours,
                                                 kept_.area(size_.width, size_.height));
            expect_only_inside(before, written);
        }
        // A difference here ends show alone, not the test that called it, and shown_ stays at the
        // picture before.
        ASSERT_EQ(kept_.bytes, whole_.bytes);
        // Copied whole, because a caller may change its picture in place before the next call, and
        // the old one is needed to find the changes.
        shown_ = {picture.width, picture.height,
                  std::vector<uint8_t>(picture.indices.begin(), picture.indices.end()),
                  *picture.palette};
        shown_colours_ = colours;
    }

  private:
    void expect_only_inside(const std::vector<uint8_t>& before, Rect written) const {
        const int margin = Canvas<uint32_t>::margin;
        const auto same = [&](int y, int from_x, int to_x) {
            // An empty range counts as unchanged; in the last row it would otherwise index one
            // past the end of bytes.
            if (from_x >= to_x) return true;
            const std::size_t at =
                static_cast<std::size_t>(y * kept_.pitch()) + sizeof(uint32_t) * from_x;
            return std::memcmp(&kept_.bytes[at], &before[at],
                               sizeof(uint32_t) * static_cast<std::size_t>(to_x - from_x)) == 0;
        };
        for (int y = 0; y < kept_.height; ++y) {
            const int ay = y - margin;
            const bool crossed = ay >= written.y && ay < written.y + written.height;
            // The rectangle is relative to the area, hence the margin. With x 2 and width 4, a
            // crossed row is compared left of canvas column 5 and from column 9 on; other rows set
            // both bounds to the width, so the first comparison takes the whole row.
            const int left = crossed ? margin + written.x : kept_.width;
            const int right = crossed ? margin + written.x + written.width : kept_.width;
            ASSERT_TRUE(same(y, 0, left) && same(y, right, kept_.width))
                << "row " << ay << " changed outside what was written";
        }
    }

    AreaSize size_;
    Canvas<uint32_t> kept_;
    Canvas<uint32_t> whole_;
    IndexedImage shown_;
    std::array<uint32_t, 256> shown_colours_{};
};

TEST(Scale, ChangesAloneKeepTheWholeRunAsScaledWhole) {
    for (const Demo* demo : {&intro_demo, &burn_demo}) {
        for (const AreaSize size : {AreaSize{640, 480}, AreaSize{333, 251}, AreaSize{7, 3}}) {
            SCOPED_TRACE(std::string(demo->name) + " at " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            ChangesFollower follower(size);
            Playback playback(*demo);
            for (int number = 1; number <= demo->boundary_count; ++number) {
                SCOPED_TRACE("boundary " + std::to_string(number));
                playback.seek(number);
                follower.show(graphics_picture(playback.machine()));
                // A fatal failure in show returns from show only; without this, later boundaries
                // could fail over the same difference again and again.
                if (testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

// Pictures that change in index, in palette and in both, including a change of every pixel
// and none at all.
TEST(Scale, ChangesAloneFollowIndicesAndPalette) {
    for (const AreaSize size : {AreaSize{960, 720}, AreaSize{333, 251}, AreaSize{7, 3}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        RandomPicture picture(320, 200);
        ChangesFollower follower(size);
        follower.show(picture.view());
        follower.show(picture.view());
        picture.indices[0] ^= 1;
        picture.indices[picture.indices.size() - 1] ^= 1;
        follower.show(picture.view());
        // Column 77 of row 150. The 7 x 3 area takes rows 0, 66 and 133 only, so there the picture
        // changes and the canvas must not.
        picture.indices[150 * 320 + 77] ^= 0x80;
        follower.show(picture.view());
        // The indices now stay while the colours move: first a swap, then two entries made equal.
        std::swap(picture.palette[3], picture.palette[200]);
        follower.show(picture.view());
        picture.palette[3] = picture.palette[200];
        follower.show(picture.view());
        for (auto& index : picture.indices) index = static_cast<uint8_t>(index + 1);
        follower.show(picture.view());
        for (auto& entry : picture.palette) entry.red = static_cast<uint8_t>((entry.red + 1) % 64);
        follower.show(picture.view());
    }
}

} // namespace
} // namespace player
