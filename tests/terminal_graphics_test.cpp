// The terminal viewer's pictures in pixels: what a terminal's answers tell, the choice made from
// them, and the sixel and kitty encoders read back by a model of a terminal that shows pixels.

#include "player/session/playback.h"
#include "player/terminal/kitty_encoder.h"
#include "player/terminal/sixel_encoder.h"
#include "player/terminal/terminal_abilities.h"
#include "player/terminal/terminal_graphics.h"
#include "tests/support/pictures.h"
#include "tests/support/pixel_terminal.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using pixel_terminal::PixelScreen;
using player::IndexedPicture;
using player::RgbImage;
using player::Size;
using player::TerminalAbilities;
using player::TerminalGeometry;
using player::TerminalGraphics;

std::string describe(const TerminalGeometry& geometry) {
    return std::to_string(geometry.columns) + "x" + std::to_string(geometry.rows) + " cells of " +
           std::to_string(geometry.cell.width) + "x" + std::to_string(geometry.cell.height);
}

// --- What the answers tell -----------------------------------------------------------------

TEST(TerminalAbilities, ReadFromAnswers) {
    struct Case {
        std::string name;
        std::string answers;
        std::function<void(TerminalAbilities&)> expected; // from what is not known
    };
    const Case cases[] = {
        {"xterm as a VT340 with 256 registers",
         "\x1bP>|XTerm(379)\x1b\\\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;16;22;28c",
         [](TerminalAbilities& a) {
             a.answered = a.sixel = true;
             a.colour_registers = 256;
             a.sixel_limit = Size{1000, 1000};
             a.name = "XTerm(379)";
         }},
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1bP>|kitty(0.26.5)\x1b\\\x1b[6;18;9t\x1b[?62;c",
         [](TerminalAbilities& a) {
             a.answered = a.kitty_graphics = true;
             a.cell_pixels = Size{9, 18};
             a.name = "kitty(0.26.5)";
         }},
        {"mlterm, which refuses one question",
         "\x1b[?1;0;1024S\x1b[?1;3;0S\x1b[6;19;10t\x1b[?63;1;2;3;4;6;7;15;18;22;29c",
         [](TerminalAbilities& a) {
             a.answered = a.sixel = true;
             a.colour_registers = 1024;
             a.cell_pixels = Size{10, 19};
         }},
        {"a terminal with no pictures", "\x1b[?1;2c",
         [](TerminalAbilities& a) { a.answered = true; }},
        {"the class alone is not an offer", "\x1b[?4c",
         [](TerminalAbilities& a) { a.answered = true; }},
        {"nothing yet", "", [](TerminalAbilities&) {}},
        {"a reply still on its way", "\x1b_Gi=31;OK\x1b\\\x1b[?63;1;2;4",
         [](TerminalAbilities& a) { a.kitty_graphics = true; }},
        {"keys typed between the replies",
         "x\x1b_Gi=31;OK\x1b\\q\x1b[A\x1b[6;20;10t\x03\x1b[?62;22c",
         [](TerminalAbilities& a) {
             a.answered = a.kitty_graphics = true;
             a.cell_pixels = Size{10, 20};
         }},
        {"kitty refusing, and an answer about another image",
         "\x1b_Gi=31;EINVAL:bad\x1b\\\x1b_Gi=7;OK\x1b\\\x1b[?62c",
         [](TerminalAbilities& a) { a.answered = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalAbilities expected;
        c.expected(expected);
        const TerminalAbilities read = player::read_abilities(c.answers);
        EXPECT_EQ(read.answered, expected.answered);
        EXPECT_EQ(read.sixel, expected.sixel);
        EXPECT_EQ(read.colour_registers, expected.colour_registers);
        EXPECT_EQ(read.sixel_limit, expected.sixel_limit);
        EXPECT_EQ(read.kitty_graphics, expected.kitty_graphics);
        EXPECT_EQ(read.cell_pixels, expected.cell_pixels);
        EXPECT_EQ(read.name, expected.name);
    }
}

TEST(TerminalAbilities, DeviceAttributesAreAskedLast) {
    const std::string& queries = player::ability_queries();
    EXPECT_TRUE(queries.ends_with("\x1b[c"));
    EXPECT_EQ(queries.find("\x1b[c"), queries.size() - 3);
}

// --- The choice ---------------------------------------------------------------------------

TEST(TerminalGraphics, ChoiceFollowsAnswersAndRequest) {
    TerminalAbilities vt340;
    vt340.answered = vt340.sixel = true;
    vt340.colour_registers = 256;
    TerminalAbilities vt340_16 = vt340;
    vt340_16.colour_registers = 16;
    TerminalAbilities sixel_silent_registers = vt340;
    sixel_silent_registers.colour_registers.reset();
    TerminalAbilities kitty;
    kitty.answered = kitty.kitty_graphics = true;
    TerminalAbilities both = vt340;
    both.kitty_graphics = true;
    const TerminalAbilities silent;
    const Size cell{9, 18};
    const Size no_cell{};
    struct Case {
        std::string name;
        TerminalGraphics requested = TerminalGraphics::automatic;
        TerminalAbilities abilities;
        Size cell;
        TerminalGraphics chosen = TerminalGraphics::blocks;
        bool refused = false;
    };
    const Case cases[] = {
        {"sixel with 256 registers", TerminalGraphics::automatic, vt340, cell,
         TerminalGraphics::sixel, false},
        {"sixel with 16 registers", TerminalGraphics::automatic, vt340_16, cell,
         TerminalGraphics::blocks, false},
        {"sixel, registers unsaid", TerminalGraphics::automatic, sixel_silent_registers, cell,
         TerminalGraphics::blocks, false},
        {"kitty", TerminalGraphics::automatic, kitty, cell, TerminalGraphics::kitty, false},
        {"both: kitty's colours are exact", TerminalGraphics::automatic, both, cell,
         TerminalGraphics::kitty, false},
        {"no cell size", TerminalGraphics::automatic, both, no_cell, TerminalGraphics::blocks,
         false},
        {"no answer", TerminalGraphics::automatic, silent, cell, TerminalGraphics::blocks, false},
        {"blocks asked for", TerminalGraphics::blocks, both, cell, TerminalGraphics::blocks, false},
        {"sixel asked for where kitty is offered", TerminalGraphics::sixel, both, cell,
         TerminalGraphics::sixel, false},
        {"sixel asked for, no answer", TerminalGraphics::sixel, silent, cell,
         TerminalGraphics::sixel, false},
        {"sixel asked for, 16 registers", TerminalGraphics::sixel, vt340_16, cell,
         TerminalGraphics::sixel, true},
        {"kitty asked for, no answer", TerminalGraphics::kitty, silent, cell,
         TerminalGraphics::kitty, false},
        {"kitty asked for, no cell size", TerminalGraphics::kitty, kitty, no_cell,
         TerminalGraphics::kitty, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const player::GraphicsChoice choice =
            player::choose_graphics(c.requested, c.abilities, c.cell);
        EXPECT_EQ(choice.graphics, c.chosen);
        EXPECT_EQ(!choice.refusal.empty(), c.refused) << choice.refusal;
    }
    EXPECT_EQ(player::choose_graphics(TerminalGraphics::sixel, vt340_16, cell).refusal,
              "this terminal has 16 sixel colour registers; the picture needs 256");
}

TEST(TerminalGraphics, AsksOnlyWhereAnAnswerCounts) {
    EXPECT_TRUE(player::asks_terminal(TerminalGraphics::automatic, false));
    EXPECT_FALSE(player::asks_terminal(TerminalGraphics::automatic, true));
    EXPECT_FALSE(player::asks_terminal(TerminalGraphics::blocks, false));
    EXPECT_TRUE(player::asks_terminal(TerminalGraphics::sixel, true));
    EXPECT_TRUE(player::asks_terminal(TerminalGraphics::kitty, true));
}

TEST(TerminalGraphics, CellSizeFromThePixelsReportedElseFromTheAnswer) {
    TerminalAbilities answered;
    answered.cell_pixels = Size{10, 20};
    // xterm reports its 2-pixel border with the text area: 80 x 24 cells of 6 x 13.
    EXPECT_EQ(player::cell_pixels(80, 24, {484, 316}, {}), (Size{6, 13}));
    EXPECT_EQ(player::cell_pixels(71, 22, {639, 396}, answered), (Size{9, 18}));
    EXPECT_EQ(player::cell_pixels(80, 24, {}, answered), (Size{10, 20}));
    EXPECT_EQ(player::cell_pixels(80, 24, {}, {}), (Size{}));
}

TEST(TerminalGraphics, OnlyTerminalsKnownToKeepSixelImagesGetRowUpdates) {
    EXPECT_TRUE(player::keeps_sixel_images("foot(1.13.1)"));
    EXPECT_TRUE(player::keeps_sixel_images("WezTerm 20230712-072601-f4abf8fd"));
    EXPECT_FALSE(player::keeps_sixel_images("XTerm(379)"));
    EXPECT_FALSE(player::keeps_sixel_images(""));
}

// --- Sixel ---------------------------------------------------------------------------------

TEST(Sixel, PercentagesComeWithinOneStepOfEveryIntensityInXterm) {
    int exact = 0;
    int largest_error = 0;
    for (int intensity = 0; intensity < 64; ++intensity) {
        const uint8_t percent = player::sixel_percent(static_cast<uint8_t>(intensity));
        ASSERT_LE(percent, 100);
        const int error = std::abs(pixel_terminal::xterm_sixel_level(percent) -
                                   vga::to_8_bit(static_cast<uint8_t>(intensity)));
        exact += error == 0;
        largest_error = std::max(largest_error, error);
    }
    EXPECT_EQ(largest_error, 1);
    EXPECT_EQ(exact, 26);
    EXPECT_EQ(player::sixel_percent(0), 0);
    EXPECT_EQ(player::sixel_percent(63), 100);
}

uint8_t xterm_colour(uint8_t intensity) {
    return pixel_terminal::xterm_sixel_level(player::sixel_percent(intensity));
}

RgbImage as_sixel_in_xterm(const IndexedPicture& picture) {
    return test_support::rgb_through(picture, xterm_colour);
}

RgbImage exact_colours(const IndexedPicture& picture) {
    return test_support::rgb_of(picture);
}

// Holds what the screen shows against the picture at `scale`: found pixel for pixel, centred to
// within a cell, black around it.
void expect_shown(const PixelScreen& screen, const RgbImage& picture, bool aspect, int scale,
                  const TerminalGeometry& geometry, int usable_rows) {
    const RgbImage shown = screen.pixels();
    const RgbImage expected = test_support::at_whole_multiple(picture, aspect, scale);
    const auto found = test_support::find_exactly(shown, expected);
    ASSERT_TRUE(found) << "the picture at " << scale << "x is not on the screen";
    const int right = geometry.columns * geometry.cell.width - found->x - found->width;
    const int below = usable_rows * geometry.cell.height - found->y - found->height;
    EXPECT_LE(std::abs(right - found->x), 2 * (geometry.cell.width + scale)) << "not centred";
    EXPECT_LE(std::abs(below - found->y), 2 * (geometry.cell.height + scale)) << "not centred";
    EXPECT_TRUE(test_support::black_outside(shown, *found)) << "not black around the picture";
}

struct FitCase {
    TerminalGeometry geometry;
    bool aspect = true;
    int scale = 0; // the largest whole multiple that fits
};

TEST(Sixel, EveryPixelAtTheLargestWholeMultipleThatFits) {
    const FitCase cases[] = {
        {{120, 42, {6, 13}}, true, 2},  // 720 x 533 above the last row
        {{120, 42, {6, 13}}, false, 2}, // 640 x 400
        {{80, 24, {10, 20}}, true, 1},  // a VT340's 800 x 460
        {{200, 60, {9, 18}}, true, 4},  // 1800 x 1062
        {{211, 67, {7, 15}}, false, 4}, // odd cells
    };
    player::Playback playback(player::intro_demo);
    for (const int boundary : {200, 560}) {
        playback.seek(boundary);
        const IndexedPicture picture = player::graphics_picture(playback.machine());
        for (const FitCase& c : cases) {
            SCOPED_TRACE("boundary " + std::to_string(boundary) + ", " + describe(c.geometry) +
                         (c.aspect ? "" : ", square pixels"));
            player::SixelEncoder encoder(c.aspect, std::nullopt, false);
            PixelScreen screen(c.geometry.columns, c.geometry.rows, c.geometry.cell);
            screen.feed(encoder.encode(picture, c.geometry));
            EXPECT_EQ(screen.sixel_images(), 1);
            expect_shown(screen, as_sixel_in_xterm(picture), c.aspect, c.scale, c.geometry,
                         c.geometry.rows - 1);
            // Black to the edge of whole cells: mlterm fills the rest of a cell with white.
            EXPECT_EQ(screen.last_sixel_size().width % c.geometry.cell.width, 0);
            EXPECT_EQ(screen.last_sixel_size().height % c.geometry.cell.height, 0);
        }
    }
}

TEST(Sixel, LimitAndSmallTerminalsShrinkThePicture) {
    player::Playback playback(player::burn_demo);
    playback.seek(600);
    const IndexedPicture picture = player::graphics_picture(playback.machine());
    const TerminalGeometry large{200, 60, {9, 18}};
    {
        SCOPED_TRACE("the terminal's largest image is 1000 x 1000");
        player::SixelEncoder encoder(true, Size{1000, 1000}, false);
        PixelScreen screen(large.columns, large.rows, large.cell);
        screen.feed(encoder.encode(picture, large));
        expect_shown(screen, as_sixel_in_xterm(picture), true, 3, large, large.rows - 1);
    }
    {
        SCOPED_TRACE("smaller than one whole multiple: 240 x 180");
        const TerminalGeometry small{40, 13, {6, 15}};
        player::SixelEncoder encoder(true, std::nullopt, false);
        PixelScreen screen(small.columns, small.rows, small.cell);
        screen.feed(encoder.encode(picture, small));
        const RgbImage expected = test_support::scaled(as_sixel_in_xterm(picture), 240, 180);
        EXPECT_TRUE(test_support::find_exactly(screen.pixels(), expected));
    }
}

// Successive boundaries, each onto what the last left, as the screen shows them.
struct RunCase {
    const player::Demo* demo = nullptr;
    std::vector<int> boundaries;
    bool keeps_images = false;
};

TEST(Sixel, ScreenFollowsEveryBoundaryAndSendsOnlyWhatChanged) {
    const RunCase cases[] = {
        // circles, the grey ramp that starts the smear, rotozoom fading in, sort wipe
        {&player::intro_demo, {1, 2, 340, 341, 342, 500, 501, 700, 701}, false},
        {&player::intro_demo, {1, 2, 340, 341, 342, 500, 501, 700, 701}, true},
        {&player::burn_demo, {1, 2, 3, 300, 301, 900, 901}, true},
    };
    const TerminalGeometry geometry{120, 42, {6, 13}};
    for (const RunCase& c : cases) {
        player::SixelEncoder encoder(true, std::nullopt, c.keeps_images);
        PixelScreen screen(geometry.columns, geometry.rows, geometry.cell);
        player::Playback playback(*c.demo);
        for (const int boundary : c.boundaries) {
            SCOPED_TRACE(std::string(c.demo->name) + " boundary " + std::to_string(boundary) +
                         (c.keeps_images ? ", rows only" : ", whole images"));
            playback.seek(boundary);
            const IndexedPicture picture = player::graphics_picture(playback.machine());
            screen.feed(encoder.encode(picture, geometry));
            expect_shown(screen, as_sixel_in_xterm(picture), true, 2, geometry, geometry.rows - 1);
            EXPECT_EQ(encoder.encode(picture, geometry), "") << "nothing changed";
        }
    }
}

// A picture of one colour with a few pixels of another, to follow what is sent again.
struct Sketch {
    std::vector<uint8_t> indices = std::vector<uint8_t>(vga::visible_bytes, 1);
    vga::Palette palette = vga::default_palette();
    IndexedPicture picture() const {
        return {vga::screen_width, vga::screen_height, indices, &palette};
    }
};

TEST(Sixel, RowUpdatesCoverOnlyTheTextRowsThatChanged) {
    // 2x: the 320 x 200 picture as 640 x 400 pixels, text rows of 20 pixels: 10 picture rows each.
    const TerminalGeometry geometry{80, 30, {8, 20}};
    struct Case {
        std::string name;
        std::function<void(Sketch&)> change;
        int images = 0; // sent for the change
    };
    const Case cases[] = {
        {"one pixel", [](Sketch& s) { s.indices[50 * 320 + 7] = 2; }, 1},
        {"pixels in two rows apart",
         [](Sketch& s) { s.indices[5 * 320] = s.indices[150 * 320] = 2; }, 2},
        {"two neighbouring rows", [](Sketch& s) { s.indices[9 * 320] = s.indices[10 * 320] = 2; },
         1},
        {"the colour of pixels in one row",
         [](Sketch& s) {
             s.indices[70 * 320 + 3] = 9;
             s.palette[9] = {63, 0, 0};
         },
         1},
        {"a colour no pixel has",
         [](Sketch& s) {
             s.palette[200] = {1, 2, 3};
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool keeps_images : {true, false}) {
            SCOPED_TRACE(keeps_images ? "rows only" : "whole images");
            Sketch sketch;
            player::SixelEncoder encoder(false, std::nullopt, keeps_images);
            PixelScreen screen(geometry.columns, geometry.rows, geometry.cell);
            screen.feed(encoder.encode(sketch.picture(), geometry));
            EXPECT_EQ(encoder.encode(sketch.picture(), geometry), "");
            c.change(sketch);
            const std::string update = encoder.encode(sketch.picture(), geometry);
            const int before = screen.sixel_images();
            screen.feed(update);
            EXPECT_EQ(screen.sixel_images() - before,
                      keeps_images ? c.images : std::min(c.images, 1));
            expect_shown(screen, as_sixel_in_xterm(sketch.picture()), false, 2, geometry,
                         geometry.rows - 1);
        }
    }
}

TEST(Sixel, ForgetAndResizeSendTheWholeImageOnACleanScreen) {
    player::Playback playback(player::intro_demo);
    playback.seek(560);
    const IndexedPicture picture = player::graphics_picture(playback.machine());
    player::SixelEncoder encoder(true, std::nullopt, true);
    const TerminalGeometry large{160, 50, {8, 16}};
    const TerminalGeometry small{100, 40, {8, 16}};
    PixelScreen first(large.columns, large.rows, large.cell);
    first.feed(encoder.encode(picture, large));
    encoder.forget();
    const std::string again = encoder.encode(picture, large);
    EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
    PixelScreen resized(small.columns, small.rows, small.cell);
    resized.feed(again); // what was sent for the large screen, cut to the small one
    resized.feed(encoder.encode(picture, small));
    expect_shown(resized, as_sixel_in_xterm(picture), true, 2, small, small.rows - 1);
    const TerminalGeometry one_row{160, 1, {8, 16}};
    PixelScreen flat(one_row.columns, one_row.rows, one_row.cell);
    flat.feed(encoder.encode(picture, one_row));
    EXPECT_EQ(flat.sixel_images(), 0) << "no room above the last row";
    EXPECT_EQ(encoder.encode(picture, one_row), "");
}

// --- kitty ----------------------------------------------------------------------------------

TEST(Kitty, BoxIsAWholeMultipleOfTheImageSent) {
    const FitCase cases[] = {
        {{110, 32, {9, 18}}, true, 2},                                 // 990 x 576: 640 x 480
        {{110, 32, {9, 18}}, false, 2},                                // 640 x 400
        {{80, 24, {10, 20}}, true, 2},                                 // 800 x 480
        {{211, 67, {7, 15}}, true, 4},                                 // odd cells: 1477 x 1005
        {{300, 100, {7, 13}}, false, 6}, {{50, 17, {7, 15}}, true, 1}, // 350 x 255
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(describe(c.geometry) + (c.aspect ? "" : ", square pixels"));
        const auto placement = player::place_for_kitty(c.aspect, c.geometry);
        ASSERT_TRUE(placement);
        const Size shape{320, c.aspect ? 240 : 200};
        EXPECT_EQ(placement->picture, (player::Rect{placement->picture.x, placement->picture.y,
                                                    shape.width, shape.height}));
        EXPECT_EQ(placement->columns * c.geometry.cell.width, c.scale * placement->image.width);
        EXPECT_EQ(placement->rows * c.geometry.cell.height, c.scale * placement->image.height);
        EXPECT_LE(placement->column + placement->columns, c.geometry.columns);
        EXPECT_LE(placement->row + placement->rows, c.geometry.rows);
    }
}

TEST(Kitty, EveryPixelExactAtTheLargestWholeMultipleThatFits) {
    const FitCase cases[] = {
        {{110, 32, {9, 18}}, true, 2},
        {{110, 32, {9, 18}}, false, 2},
        {{211, 67, {7, 15}}, true, 4},
        {{80, 24, {10, 20}}, true, 2},
    };
    player::Playback playback(player::intro_demo);
    for (const int boundary : {200, 560}) {
        playback.seek(boundary);
        const IndexedPicture picture = player::graphics_picture(playback.machine());
        for (const FitCase& c : cases) {
            SCOPED_TRACE("boundary " + std::to_string(boundary) + ", " + describe(c.geometry) +
                         (c.aspect ? "" : ", square pixels"));
            player::KittyEncoder encoder(c.aspect);
            PixelScreen screen(c.geometry.columns, c.geometry.rows, c.geometry.cell);
            screen.feed(encoder.encode(picture, c.geometry));
            EXPECT_EQ(screen.kitty_transmissions(), 1);
            expect_shown(screen, exact_colours(picture), c.aspect, c.scale, c.geometry,
                         c.geometry.rows);
        }
    }
}

TEST(Kitty, PaletteImageWithABlackBorderElse24BitColour) {
    const TerminalGeometry geometry{110, 32, {9, 18}};
    struct Case {
        std::string name;
        std::function<void(Sketch&)> make;
        bool png = true;
    };
    const Case cases[] = {
        {"a black entry", [](Sketch&) {}, true},
        {"no black entry, a free index",
         [](Sketch& s) {
             for (auto& entry : s.palette) entry = {1, 2, 3};
             s.palette[1] = {40, 20, 10};
         },
         true},
        {"every index used, none black",
         [](Sketch& s) {
             for (std::size_t i = 0; i < s.indices.size(); ++i)
                 s.indices[i] = static_cast<uint8_t>(i % 256);
             for (std::size_t i = 0; i < s.palette.size(); ++i)
                 s.palette[i] = {static_cast<uint8_t>(i % 64), 5, static_cast<uint8_t>(i / 4)};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sketch sketch;
        c.make(sketch);
        player::KittyEncoder encoder(true);
        PixelScreen screen(geometry.columns, geometry.rows, geometry.cell);
        screen.feed(encoder.encode(sketch.picture(), geometry));
        EXPECT_EQ(screen.kitty_pngs(), c.png ? 1 : 0);
        expect_shown(screen, exact_colours(sketch.picture()), true, 2, geometry, geometry.rows);
    }
}

TEST(Kitty, OneImageReplacedInPlaceAndDeletedOnLeaving) {
    const TerminalGeometry geometry{110, 32, {9, 18}};
    const TerminalGeometry smaller{80, 30, {9, 18}};
    player::KittyEncoder encoder(true);
    PixelScreen screen(geometry.columns, geometry.rows, geometry.cell);
    player::Playback playback(player::burn_demo);
    for (const int boundary : {1, 2, 600, 601}) {
        SCOPED_TRACE("boundary " + std::to_string(boundary));
        playback.seek(boundary);
        const IndexedPicture picture = player::graphics_picture(playback.machine());
        screen.feed(encoder.encode(picture, geometry));
        EXPECT_EQ(screen.kitty_placements(), 1U);
        expect_shown(screen, exact_colours(picture), true, 2, geometry, geometry.rows);
        EXPECT_EQ(encoder.encode(picture, geometry), "") << "nothing changed";
    }
    const IndexedPicture picture = player::graphics_picture(playback.machine());
    PixelScreen resized(smaller.columns, smaller.rows, smaller.cell);
    resized.feed(encoder.encode(picture, smaller));
    expect_shown(resized, exact_colours(picture), true, 2, smaller, smaller.rows);
    resized.feed(encoder.leave());
    EXPECT_EQ(resized.kitty_placements(), 0U);
    // A transfer cut short by a signal ends with the delete too.
    PixelScreen cut(geometry.columns, geometry.rows, geometry.cell);
    encoder.forget();
    const std::string whole = encoder.encode(picture, geometry);
    cut.feed(whole.substr(0, whole.find("m=1;") + 100) + "\x1b\\" + encoder.leave());
    EXPECT_EQ(cut.kitty_placements(), 0U);
    EXPECT_EQ(cut.kitty_transmissions(), 0);
}

} // namespace
