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
using player::ColourDepth;
using player::IndexedPicture;
using player::RgbImage;
using player::Size;
using player::TerminalAbilities;
using player::TerminalGeometry;
using player::TerminalGraphics;

// Used only in trace messages, to tell which geometry failed: {120, 42, {6, 13}} reads as "120x42
// cells of 6x13".
std::string describe(const TerminalGeometry& geometry) {
    return std::to_string(geometry.columns) + "x" + std::to_string(geometry.rows) + " cells of " +
           std::to_string(geometry.cell.width) + "x" + std::to_string(geometry.cell.height);
}

// --- What the answers tell -----------------------------------------------------------------

TEST(TerminalAbilities, ReadFromAnswers) {
    // One row feeds raw reply bytes to the parser. The expectation is a function that changes a
    // default TerminalAbilities, so a field it leaves alone is also checked: the parser must not
    // have touched it.
    struct Case {
        std::string name;
        std::string answers;
        std::function<void(TerminalAbilities&)> expected; // from what is not known
    };
    const Case cases[] = {
        {"xterm as a VT340 with 256 registers",
         "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1bP>|XTerm(379)\x1b\\\x1b[?1;0;256S\x1b[?2;0;1000;1000S"
         "\x1b[?63;1;2;4;6;9;15;16;22;28c",
         [](TerminalAbilities& a) {
             // This is a count of device-attribute replies, not a flag. The first parameter after
             // the question mark becomes the class (63), and a 4 among the later ones is what
             // offers sixel. The replies that end in S carry the register count (256) and the
             // largest image (1000 x 1000).
             a.device_attributes = 1;
             a.terminal_class = 63;
             a.sixel = a.true_colour = true;
             a.colour_registers = 256;
             a.sixel_limit = Size{1000, 1000};
             a.name = "XTerm(379)";
         }},
        {"kitty, asked twice",
         "\x1b_Gi=31;OK\x1b\\\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c\x1bP1$r48:2:1:2:3m\x1b\\"
         "\x1b[6;18;9t\x1b[?62;c",
         [](TerminalAbilities& a) {
             // Both attribute replies are counted, so a caller can tell the end of a second round
             // of questions from the end of the first. The empty parameter in "62;" adds nothing.
             a.device_attributes = 2;
             a.terminal_class = 62;
             a.kitty_graphics = a.true_colour = true;
             // The reply gives height before width: "6;18;9" is a cell 9 wide and 18 high.
             a.cell_pixels = Size{9, 18};
             a.name = "kitty(0.26.5)";
         }},
        {"mlterm, which refuses one question",
         "\x1b[?1;0;1024S\x1b[?1;3;0S\x1b[6;19;10t\x1b[?63;1;2;3;4;6;7;15;18;22;29c",
         [](TerminalAbilities& a) {
             // The reply "1;3;0" carries a non-zero status, so it is a refusal. It must neither
             // set a limit nor disturb the register count read from the reply before it.
             a.device_attributes = 1;
             a.terminal_class = 63;
             a.sixel = true;
             a.colour_registers = 1024;
             a.cell_pixels = Size{10, 19};
         }},
        {"the true colour turned into one of 256, and a refused read-back",
         "\x1bP1$r0;48;5;16m\x1b\\\x1bP0$r\x1b\\\x1b[?64;1c",
         [](TerminalAbilities& a) {
             // The colour came back as palette entry 16 (48;5;16) instead of as an RGB triple, so
             // true_colour stays false. The second string starts with 0$r, a refused request, and
             // changes nothing either.
             a.device_attributes = 1;
             a.terminal_class = 64;
         }},
        {"tmux, by name", "\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c",
         [](TerminalAbilities& a) {
             // The 2 in the list is not the 4 that stands for sixel, so a name and a class are all
             // there is to learn.
             a.device_attributes = 1;
             a.terminal_class = 1;
             a.name = "tmux 3.3a";
         }},
        {"the class alone is not an offer", "\x1b[?4c",
         [](TerminalAbilities& a) {
             // A 4 in first place is the terminal's class. Only a 4 after it would mean sixel, so
             // a search for any 4 in the reply would be wrong here.
             a.device_attributes = 1;
             a.terminal_class = 4;
         }},
        {"sizes as hostile as they come: no image, cells beyond any screen",
         "\x1b[?2;0;0;1S\x1b[6;2147483647;2147483647t\x1b[6;99999999999;5t",
         [](TerminalAbilities& a) {
             // The parser stores odd sizes as they were answered and leaves the judging to
             // choose_graphics and cell_pixels. Only a number that does not fit an int is dropped:
             // 99999999999 leaves the cell size of the reply before it in place.
             a.sixel_limit = Size{0, 1};
             a.cell_pixels = Size{2147483647, 2147483647};
         }},
        {"nothing yet", "", [](TerminalAbilities&) {}},
        {"a reply still on its way", "\x1b_Gi=31;OK\x1b\\\x1b[?63;1;2;4",
         [](TerminalAbilities& a) { a.kitty_graphics = true; }},
        {"kitty refusing, and an answer about another image",
         "\x1b_Gi=31;EINVAL:bad\x1b\\\x1b_Gi=7;OK\x1b\\\x1b[?62c",
         [](TerminalAbilities& a) {
             // Only an OK for image 31 turns kitty graphics on. The error carries the right number
             // but is no OK, and the OK for image 7 belongs to another question, so the flag stays
             // false.
             a.device_attributes = 1;
             a.terminal_class = 62;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a default object keeps each row short and makes unset optional fields part
        // of the comparison.
        TerminalAbilities expected;
        c.expected(expected);
        const TerminalAbilities read = player::read_abilities(c.answers);
        // Fields are compared one by one so that a failure names the field, and EXPECT lets the
        // remaining ones be reported too. A new field in TerminalAbilities needs its own line
        // here, or it goes unchecked.
        EXPECT_EQ(read.device_attributes, expected.device_attributes);
        EXPECT_EQ(read.terminal_class, expected.terminal_class);
        EXPECT_EQ(read.sixel, expected.sixel);
        EXPECT_EQ(read.colour_registers, expected.colour_registers);
        EXPECT_EQ(read.sixel_limit, expected.sixel_limit);
        EXPECT_EQ(read.kitty_graphics, expected.kitty_graphics);
        EXPECT_EQ(read.cell_pixels, expected.cell_pixels);
        EXPECT_EQ(read.true_colour, expected.true_colour);
        EXPECT_EQ(read.name, expected.name);
    }
}

// --- The questions and the choice ---------------------------------------------------------

using player::Multiplexer;
using player::Question;
using player::TerminalSetting;
using Questions = std::vector<Question>;

// The defaults describe a plain local terminal: no multiplexer, COLORTERM unset, and a cell size
// that can be worked out from the window size. Each test names only what departs from that.
TerminalSetting setting(TerminalGraphics requested, Multiplexer multiplexer = Multiplexer::none,
                        bool announced = false, bool cell_from_size = true) {
    TerminalSetting made;
    made.requested = requested;
    made.multiplexer = multiplexer;
    made.true_colour_announced = announced;
    made.cell_from_size = cell_from_size;
    return made;
}

// These abilities come from the real parser, so the tests below also depend on read_abilities.
// They are const and shared; a test that needs a variant changes a copy. This one offers sixel and
// has no true-colour answer.
const TerminalAbilities vt340 = player::read_abilities(
    "\x1bP>|XTerm(379)\x1b\\\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;16;22;28c");
// Offers kitty graphics but no sixel, since no 4 follows the 62, and gives no cell size.
const TerminalAbilities kitty = player::read_abilities("\x1b_Gi=31;OK\x1b\\\x1b[?62;c");
// A class and nothing else: no pixel graphics of either kind.
const TerminalAbilities linux_console = player::read_abilities("\x1b[?6c");
const TerminalAbilities tmux = player::read_abilities("\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c");
// Differs from the one above by the 4 in its attributes, which decides whether a request for sixel
// inside tmux can be met. It gives no name.
const TerminalAbilities tmux_with_sixel = player::read_abilities("\x1b[?1;2;4c");

// Each terminal is asked only what it may answer, and nothing where no answer counts.
TEST(TerminalGraphics, QuestionsFollowWhatIsStillUnknown) {
    constexpr auto kitty_query = Question::kitty_graphics;
    constexpr auto name = Question::name;
    constexpr auto attributes = Question::device_attributes;
    constexpr auto registers = Question::sixel_registers;
    constexpr auto limit = Question::sixel_limit;
    constexpr auto cell = Question::cell_size;
    constexpr auto colour = Question::true_colour;
    // first_questions sees only the setting. The `first` answers are handed to further_questions
    // alone, so they have no influence on the first list.
    struct Case {
        std::string name;
        TerminalSetting setting;
        TerminalAbilities first; // the first answers
        Questions first_questions;
        Questions further;
    };
    const TerminalGraphics automatic = TerminalGraphics::automatic;
    // A question is left out once its answer could not change the outcome. Sixel registers and
    // limit are asked only after a 4 in the attributes, and not once kitty has said OK to an
    // automatic choice. The cell size is asked only when the window size does not give it, and
    // true colour only when COLORTERM is unset. An empty further list means that no second round
    // takes place. Lists are compared in order, so the order of the entries counts.
    const Case cases[] = {
        {"xterm, COLORTERM unset",
         setting(automatic),
         vt340,
         {kitty_query, name, attributes},
         {registers, limit, colour, attributes}},
        {"xterm over ssh, no pixels with the size",
         setting(automatic, Multiplexer::none, false, false),
         vt340,
         {kitty_query, name, attributes},
         {registers, limit, cell, colour, attributes}},
        {"kitty, COLORTERM set",
         setting(automatic, Multiplexer::none, true),
         kitty,
         {kitty_query, name, attributes},
         {}},
        {"kitty, no pixels with the size",
         setting(automatic, Multiplexer::none, true, false),
         kitty,
         {kitty_query, name, attributes},
         {cell, attributes}},
        {"kitty, sixel asked for",
         setting(TerminalGraphics::sixel, Multiplexer::none, true),
         kitty,
         {name, attributes},
         {}},
        {"the Linux console",
         setting(automatic),
         linux_console,
         {kitty_query, name, attributes},
         {}},
        {"half blocks, COLORTERM set",
         setting(TerminalGraphics::blocks, Multiplexer::none, true),
         vt340,
         {},
         {}},
        {"half blocks, COLORTERM unset",
         setting(TerminalGraphics::blocks),
         vt340,
         {attributes},
         {colour, attributes}},
        {"inside tmux", setting(automatic, Multiplexer::tmux), tmux, {}, {}},
        {"inside screen", setting(automatic, Multiplexer::screen), tmux, {name, attributes}, {}},
        {"tmux on another machine",
         setting(automatic, Multiplexer::unnamed),
         tmux,
         {name, attributes},
         {}},
        {"sixel inside a tmux that takes it",
         setting(TerminalGraphics::sixel, Multiplexer::tmux),
         tmux_with_sixel,
         {name, attributes},
         {registers, limit, attributes}},
        {"kitty inside tmux", setting(TerminalGraphics::kitty, Multiplexer::tmux), tmux, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player::first_questions(c.setting), c.first_questions);
        EXPECT_EQ(player::further_questions(c.setting, c.first), c.further);
    }
    // Terminals answer in the order they are asked, and a question they do not know may bring no
    // reply at all. Practically all of them answer the device attributes, so that reply, coming
    // last, shows that nothing more is to be waited for.
    const Questions all{kitty_query, name, registers, limit, cell, colour, attributes};
    EXPECT_TRUE(player::asking(all).ends_with("\x1b[c"));
    // The sequence is three bytes long. Finding its first occurrence at size - 3 proves that it
    // appears once, at the end; ends_with alone would accept an earlier copy, whose reply would
    // end the wait too soon.
    EXPECT_EQ(player::asking(all).find("\x1b[c"), player::asking(all).size() - 3)
        << "the device attributes last";
}

TEST(TerminalGraphics, TrueColourWhereSaidOrKept) {
    struct Case {
        std::string name;
        TerminalSetting setting;
        TerminalAbilities abilities;
        player::ColourDepth depth;
    };
    // A copy of the xterm answers with the one flag turned on, so the rows "kept as given" and
    // "not kept" differ in nothing else.
    TerminalAbilities kept = vt340;
    kept.true_colour = true;
    const TerminalGraphics automatic = TerminalGraphics::automatic;
    // Three things each suffice for true colour: the announcement in COLORTERM, a colour read back
    // unchanged, and tmux, known either from the setting or from its answered name. Without any of
    // them the depth falls back to 256 colours, as it does in screen.
    const Case cases[] = {
        {"COLORTERM", setting(automatic, Multiplexer::none, true), {}, ColourDepth::true_colour},
        {"kept as given", setting(automatic), kept, ColourDepth::true_colour},
        {"not kept", setting(automatic), vt340, ColourDepth::xterm_256},
        {"inside tmux", setting(automatic, Multiplexer::tmux), {}, ColourDepth::true_colour},
        {"tmux by its name", setting(automatic, Multiplexer::unnamed), tmux,
         ColourDepth::true_colour},
        {"screen", setting(automatic, Multiplexer::screen), {}, ColourDepth::xterm_256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player::choose_colour_depth(c.setting, c.abilities), c.depth);
    }
}

TEST(TerminalGraphics, ChoiceFollowsAnswersAndRequest) {
    // Each variant below changes one property of a terminal that would otherwise be given sixel,
    // so a different choice can be put down to that property.
    TerminalAbilities vt340_16 = vt340;
    vt340_16.colour_registers = 16;
    TerminalAbilities sixel_silent_registers = vt340;
    // Resetting the optional means "the terminal did not say", which is not the same as a count of
    // 0.
    sixel_silent_registers.colour_registers.reset();
    TerminalAbilities tiny_limit = vt340;
    tiny_limit.sixel_limit = Size{1, 1};
    TerminalAbilities no_image = vt340;
    no_image.sixel_limit = Size{0, 0};
    TerminalAbilities both = vt340;
    both.kitty_graphics = true;
    // Paired below with a geometry that has no cell size, so the answered cell is the only source
    // and its size has to be turned down.
    TerminalAbilities huge_cells = both;
    huge_cells.cell_pixels = Size{2147483647, 2147483647};
    const TerminalAbilities silent;
    const TerminalGeometry geometry{120, 42, {9, 18}};
    // The cell is 0 x 0, which stands for a size that is not known.
    const TerminalGeometry no_cell{120, 42, {}};
    const TerminalGraphics automatic = TerminalGraphics::automatic;
    const TerminalGraphics sixel = TerminalGraphics::sixel;
    const TerminalGraphics kitty_graphics = TerminalGraphics::kitty;
    const TerminalGraphics blocks = TerminalGraphics::blocks;
    // `refusal` stays empty where the choice can be carried out. Otherwise it holds the whole
    // message for the user, compared word for word.
    struct Case {
        std::string name;
        TerminalSetting setting;
        TerminalAbilities abilities;
        TerminalGeometry geometry;
        TerminalGraphics chosen = TerminalGraphics::blocks;
        std::string refusal;
    };
    // An automatic choice does not refuse: whatever is missing leads to blocks. A request is taken
    // at its word, so silence does not stop it; only an answer or a setting that rules it out
    // gives a refusal. With 16 registers, for example, automatic gives blocks without a message,
    // while a request for sixel keeps sixel and says that 256 are needed.
    const Case cases[] = {
        {"sixel with 256 registers", setting(automatic), vt340, geometry, sixel, {}},
        {"sixel with 16 registers", setting(automatic), vt340_16, geometry, blocks, {}},
        {"sixel, registers unsaid",
         setting(automatic),
         sixel_silent_registers,
         geometry,
         blocks,
         {}},
        {"sixel of at most 1 x 1 pixels", setting(automatic), tiny_limit, geometry, blocks, {}},
        {"kitty", setting(automatic), kitty, geometry, kitty_graphics, {}},
        {"both: kitty's colours are exact", setting(automatic), both, geometry, kitty_graphics, {}},
        {"no cell size", setting(automatic), both, no_cell, blocks, {}},
        {"no answer", setting(automatic), silent, geometry, blocks, {}},
        {"inside tmux", setting(automatic, Multiplexer::tmux), both, geometry, blocks, {}},
        {"blocks asked for", setting(blocks), both, geometry, blocks, {}},
        {"sixel asked for where kitty is offered", setting(sixel), both, geometry, sixel, {}},
        {"sixel asked for, no answer", setting(sixel), silent, geometry, sixel, {}},
        {"kitty asked for, no answer",
         setting(kitty_graphics),
         silent,
         geometry,
         kitty_graphics,
         {}},
        {"sixel asked for, 16 registers", setting(sixel), vt340_16, geometry, sixel,
         "this terminal has 16 sixel colour registers; the picture needs 256"},
        {"sixel asked for, at most 1 x 1 pixels", setting(sixel), tiny_limit, geometry, sixel,
         "this terminal takes sixel images of at most 1 x 1 pixels; the picture needs 320 x 240"},
        {"sixel asked for, no image at all", setting(sixel), no_image, geometry, sixel,
         "this terminal takes sixel images of at most 0 x 0 pixels; the picture needs 320 x 240"},
        {"kitty asked for, no cell size", setting(kitty_graphics), kitty, no_cell, kitty_graphics,
         "this terminal does not tell the size of its character cells in pixels, which "
         "--graphics kitty needs"},
        {"kitty asked for, cells beyond any screen", setting(kitty_graphics), huge_cells, no_cell,
         kitty_graphics,
         "this terminal reports character cells of 2147483647 x 2147483647 pixels, more than a "
         "screen holds; --graphics kitty cannot draw in them"},
        {"kitty asked for inside tmux", setting(kitty_graphics, Multiplexer::tmux), both, geometry,
         kitty_graphics,
         "kitty's images do not pass through tmux to the terminal; play outside it, or without "
         "--graphics kitty"},
        {"sixel asked for inside a tmux without it", setting(sixel, Multiplexer::tmux), tmux,
         geometry, sixel,
         "tmux does not take sixel images here (its device attributes list no sixel graphics); "
         "play outside it, or without --graphics sixel"},
        {"sixel asked for inside a tmux that takes it",
         setting(sixel, Multiplexer::tmux),
         tmux_with_sixel,
         geometry,
         sixel,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const player::GraphicsChoice choice =
            player::choose_graphics(c.setting, c.abilities, c.geometry);
        // A refused request still comes back as the graphics asked for, so a caller must look at
        // `refusal` before it draws.
        EXPECT_EQ(choice.graphics, c.chosen);
        EXPECT_EQ(choice.refusal, c.refusal);
    }
}

// The window's pixels divided by its cells come first, the terminal's own answer second, and a
// zero size means that neither will do. Division rounds down, which drops a small border: 484 / 80
// gives 6 and 316 / 24 gives 13.
TEST(TerminalGraphics, CellSizeFromThePixelsReportedElseFromTheAnswer) {
    TerminalAbilities answered;
    answered.cell_pixels = Size{10, 20};
    TerminalAbilities hostile;
    hostile.cell_pixels = Size{2147483647, 2147483647};
    // xterm reports its 2-pixel border with the text area: 80 x 24 cells of 6 x 13.
    EXPECT_EQ(player::cell_pixels(80, 24, {484, 316}, {}), (Size{6, 13}));
    // 639 / 71 is 9 and 396 / 22 is 18, and this wins over the answered 10 x 20.
    EXPECT_EQ(player::cell_pixels(71, 22, {639, 396}, answered), (Size{9, 18}));
    EXPECT_EQ(player::cell_pixels(80, 24, {}, answered), (Size{10, 20}));
    EXPECT_EQ(player::cell_pixels(80, 24, {}, {}), (Size{}));
    // Beyond any screen: what the terminal answered, else nothing.
    EXPECT_EQ(player::cell_pixels(80, 24, {}, hostile), (Size{}));
    // 65535 / 2 gives cells of 32767 pixels, too large to believe, so the answer is used instead.
    EXPECT_EQ(player::cell_pixels(2, 2, {65535, 65535}, answered), (Size{10, 20}));
    // The cell of 10 x 20 is believable by itself, but 65535 columns of it would make a screen
    // 655350 pixels wide. The check therefore has to take in the whole grid.
    EXPECT_EQ(player::cell_pixels(65535, 65535, {}, answered), (Size{}));
}

// The decision rests on the answered name alone. A terminal that is not recognised is sent whole
// images, because a row update relies on the rest of the earlier image still being on the screen.
TEST(TerminalGraphics, OnlyTerminalsKnownToKeepSixelImagesGetRowUpdates) {
    EXPECT_TRUE(player::keeps_sixel_images("foot(1.13.1)"));
    EXPECT_TRUE(player::keeps_sixel_images("WezTerm 20230712-072601-f4abf8fd"));
    EXPECT_FALSE(player::keeps_sixel_images("XTerm(379)"));
    EXPECT_FALSE(player::keeps_sixel_images(""));
}

// --- Sixel ---------------------------------------------------------------------------------

TEST(Sixel, PercentagesComeWithinOneStepOfEveryIntensityInXterm) {
    // Sixel states colours in percent, so 101 values have to serve for the 256 levels of a
    // channel. Neighbouring percentages lie about 2.55 levels apart, so the best one can miss by
    // one level but need not miss by more.
    int exact = 0;
    int largest_error = 0;
    for (int intensity = 0; intensity < 64; ++intensity) {
        const uint8_t percent = player::sixel_percent(static_cast<uint8_t>(intensity));
        // Stops the test before a percentage out of range reaches the model's conversion.
        ASSERT_LE(percent, 100);
        const int error = std::abs(pixel_terminal::xterm_sixel_level(percent) -
                                   vga::to_8_bit(static_cast<uint8_t>(intensity)));
        exact += error == 0;
        largest_error = std::max(largest_error, error);
    }
    // The exact count is pinned along with the error: a table that was one level off for more
    // intensities would still pass the first check but not the second.
    EXPECT_EQ(largest_error, 1);
    EXPECT_EQ(exact, 26);
    // Both ends must be exact, so that black stays black and full intensity stays full.
    EXPECT_EQ(player::sixel_percent(0), 0);
    EXPECT_EQ(player::sixel_percent(63), 100);
}

// The round trip of one intensity, from the encoder's percentage to the level xterm makes of it.
// Expected pictures pass through it so that they can be compared with the screen exactly, with no
// tolerance.
uint8_t xterm_colour(uint8_t intensity) {
    return pixel_terminal::xterm_sixel_level(player::sixel_percent(intensity));
}

RgbImage as_sixel_in_xterm(const IndexedPicture& picture) {
    return test_support::rgb_through(picture, xterm_colour);
}

// For kitty, whose images carry 8 bits per channel: nothing is lost on the way, so the colours are
// expected unchanged.
RgbImage exact_colours(const IndexedPicture& picture) {
    return test_support::rgb_of(picture);
}

// Holds what the screen shows against the picture at `scale`: found pixel for pixel, centred to
// within a cell, black around it.
void expect_shown(const PixelScreen& screen, const RgbImage& picture, bool aspect, int scale,
                  const TerminalGeometry& geometry, int usable_rows) {
    // Sixel tests pass one row less than the screen has, because that encoder keeps off the last
    // row; kitty tests pass every row. The margins below are measured against that area.
    const RgbImage shown = screen.pixels();
    const RgbImage expected = test_support::at_whole_multiple(picture, aspect, scale);
    const auto found = test_support::find_exactly(shown, expected);
    // `found` is read below, so the search must have succeeded. ASSERT returns from this function
    // only; the calling test goes on with its next step.
    ASSERT_TRUE(found) << "the picture at " << scale << "x is not on the screen";
    const int right = geometry.columns * geometry.cell.width - found->x - found->width;
    const int below = usable_rows * geometry.cell.height - found->y - found->height;
    // The two margins differ by twice the distance from the centre, hence the factor 2. A
    // 640-pixel picture in 720 has 40 on either side; moved by one 6-pixel cell it has 34 and 46,
    // a difference of 12, within the 2 * (6 + 2) = 16 allowed.
    EXPECT_LE(std::abs(right - found->x), 2 * (geometry.cell.width + scale)) << "not centred";
    EXPECT_LE(std::abs(below - found->y), 2 * (geometry.cell.height + scale)) << "not centred";
    EXPECT_TRUE(test_support::black_outside(shown, *found)) << "not black around the picture";
}

// With `aspect` the picture counts as 320 x 240, without it as 320 x 200. `scale` is the smaller
// of the two whole quotients, width by 320 and height by 240 or 200.
struct FitCase {
    TerminalGeometry geometry;
    bool aspect = true;
    int scale = 0; // the largest whole multiple that fits
};

TEST(Sixel, EveryPixelAtTheLargestWholeMultipleThatFits) {
    // The last row is left out of the height. For 80 x 24 cells of 10 x 20 that leaves 23 * 20 =
    // 460 pixels: the width would allow 800 / 320 = 2, but 460 / 240 allows only 1. For the odd
    // cells the width decides: 1477 / 320 gives 4.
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
            // A new encoder for each case has nothing to compare with, so its first output must be
            // one whole image.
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

// Two ways to fall below the scale the screen alone would give: a limit stated by the terminal,
// and a screen too small for even 1x.
TEST(Sixel, LimitAndSmallTerminalsShrinkThePicture) {
    player::Playback playback(player::burn_demo);
    playback.seek(600);
    const IndexedPicture picture = player::graphics_picture(playback.machine());
    const TerminalGeometry large{200, 60, {9, 18}};
    {
        SCOPED_TRACE("the terminal's largest image is 1000 x 1000");
        // The screen alone would allow 4x, since 59 * 18 = 1062 pixels hold 960. That image would
        // be 1280 wide, over the limit, so 3x (960 x 720) is the largest that fits both.
        player::SixelEncoder encoder(true, Size{1000, 1000}, false);
        PixelScreen screen(large.columns, large.rows, large.cell);
        screen.feed(encoder.encode(picture, large));
        expect_shown(screen, as_sixel_in_xterm(picture), true, 3, large, large.rows - 1);
    }
    {
        SCOPED_TRACE("smaller than one whole multiple: 240 x 180");
        // 40 * 6 = 240 wide and 12 * 15 = 180 high above the last row, three quarters of 320 x
        // 240. Below 1x no whole multiple exists, so the picture is reduced to fill the space.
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
    // A pointer because a reference would keep the row from having a default; each row must set
    // it, as the test reads through it unchecked.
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
        // Encoder, screen and playback live through the whole run. Each output is a change against
        // what was sent before, so a pixel left out at one boundary is still wrong on the screen
        // at the next.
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
            // The encoder remembers the picture it last returned, not what the screen received.
            // Each output must therefore be fed to the screen, in order, or the two drift apart.
            EXPECT_EQ(encoder.encode(picture, geometry), "") << "nothing changed";
        }
    }
}

// A picture of one colour with a few pixels of another, to follow what is sent again.
struct Sketch {
    // Index 1 everywhere, so that a change made to a few pixels is the only difference between two
    // pictures.
    std::vector<uint8_t> indices = std::vector<uint8_t>(vga::visible_bytes, 1);
    vga::Palette palette = vga::default_palette();
    IndexedPicture picture() const {
        // The picture points at this object's palette, so the Sketch has to outlive it. Later
        // changes to the palette show through a picture taken earlier.
        return {vga::screen_width, vga::screen_height, indices, &palette};
    }
};

TEST(Sixel, RowUpdatesCoverOnlyTheTextRowsThatChanged) {
    // 2x: the 320 x 200 picture as 640 x 400 pixels, text rows of 20 pixels: 10 picture rows each.
    const TerminalGeometry geometry{80, 30, {8, 20}};
    // `images` is the number sent when the terminal keeps its images. Without that, any change
    // costs one whole image.
    struct Case {
        std::string name;
        std::function<void(Sketch&)> change;
        int images = 0; // sent for the change
    };
    // An index such as 50 * 320 + 7 is row 50, column 7. Rows 5 and 150 fall in text rows far
    // apart and need two images. Rows 9 and 10 lie on either side of a text row's edge, yet the
    // two neighbouring text rows go out as one image.
    const Case cases[] = {
        {"one pixel", [](Sketch& s) { s.indices[50 * 320 + 7] = 2; }, 1},
        {"pixels in two rows apart",
         [](Sketch& s) { s.indices[5 * 320] = s.indices[150 * 320] = 2; }, 2},
        {"two neighbouring rows", [](Sketch& s) { s.indices[9 * 320] = s.indices[10 * 320] = 2; },
         1},
        {"the colour of pixels in one row",
         [](Sketch& s) {
             s.indices[70 * 320 + 3] = 9;
             // The palette entry changes along with the pixel that uses it, so the row has to be
             // sent with the new colour defined.
             s.palette[9] = {63, 0, 0};
         },
         1},
        {"a colour no pixel has",
         [](Sketch& s) {
             // What counts is the colours shown, not the palette as such: a change to an entry
             // without pixels must send nothing in either mode.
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
            // Sets the starting point. The empty second output shows that what follows is due to
            // the change alone.
            screen.feed(encoder.encode(sketch.picture(), geometry));
            EXPECT_EQ(encoder.encode(sketch.picture(), geometry), "");
            c.change(sketch);
            const std::string update = encoder.encode(sketch.picture(), geometry);
            const int before = screen.sixel_images();
            screen.feed(update);
            // min keeps 0 at 0 and turns the two separate rows into the single whole image sent
            // when images are not kept.
            EXPECT_EQ(screen.sixel_images() - before,
                      keeps_images ? c.images : std::min(c.images, 1));
            // Counting images is not enough: the update must also leave the picture complete, with
            // the rows not sent again still right.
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
    // Without this the next output would be empty, as the picture and the geometry are unchanged.
    // It is for when the screen no longer shows what the encoder remembers.
    encoder.forget();
    const std::string again = encoder.encode(picture, large);
    EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
    PixelScreen resized(small.columns, small.rows, small.cell);
    resized.feed(again); // what was sent for the large screen, cut to the small one
    // No forget() is needed here: a new geometry by itself makes the encoder start over. 800 x 624
    // pixels above the last row give 2x, where the large screen had 3x, so leftovers of the old
    // image would show outside the new one.
    resized.feed(encoder.encode(picture, small));
    expect_shown(resized, as_sixel_in_xterm(picture), true, 2, small, small.rows - 1);
    // With the last row kept free, a single row leaves no height to draw in.
    const TerminalGeometry one_row{160, 1, {8, 16}};
    PixelScreen flat(one_row.columns, one_row.rows, one_row.cell);
    flat.feed(encoder.encode(picture, one_row));
    EXPECT_EQ(flat.sixel_images(), 0) << "no room above the last row";
    // The encoder remembers this state as well, so a screen too small for a picture is not written
    // to again for each one.
    EXPECT_EQ(encoder.encode(picture, one_row), "");
}

// --- kitty ----------------------------------------------------------------------------------

TEST(Kitty, BoxIsAWholeMultipleOfTheImageSent) {
    // Here the last row is used too, which can raise the scale: 80 x 24 cells of 10 x 20 have 480
    // pixels of height and take 2x, where sixel gets only 1x.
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
        // Only the size is being tested; x and y are filled in from the placement itself. The
        // picture must lie unscaled inside the image, with any border around it.
        EXPECT_EQ(placement->picture, (player::Rect{placement->picture.x, placement->picture.y,
                                                    shape.width, shape.height}));
        // kitty stretches an image to fill a box of whole cells, so pixels stay square blocks only
        // if the box is an exact multiple of the image. A border makes up the difference: at 2x
        // with cells 9 wide, 640 pixels do not fill whole cells, but 72 columns are 648, which an
        // image 324 wide fills exactly, 4 pixels more than the picture.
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
            // A new encoder for each case, so that exactly one transmission is expected whatever
            // came before.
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
    // `png` tells which of the two forms is expected. Whatever the form, the same exact pixels
    // must appear.
    struct Case {
        std::string name;
        std::function<void(Sketch&)> make;
        bool png = true;
    };
    const Case cases[] = {
        {"a black entry", [](Sketch&) {}, true},
        {"no black entry, a free index",
         [](Sketch& s) {
             // The pixels use index 1 only, so another entry can be turned black for the border
             // without changing the picture.
             for (auto& entry : s.palette) entry = {1, 2, 3};
             s.palette[1] = {40, 20, 10};
         },
         true},
        {"every index used, none black",
         [](Sketch& s) {
             // 64000 pixels running through i % 256 leave no index free.
             for (std::size_t i = 0; i < s.indices.size(); ++i)
                 s.indices[i] = static_cast<uint8_t>(i % 256);
             // The constant 5 keeps each entry from being black. The red part holds the low six
             // bits of i and the blue part the high six, so all 256 colours are distinct and none
             // can be merged to make room. Black would be the 257th colour, more than an 8-bit
             // palette holds.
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
    // One encoder serves the whole test, so the later steps check how it gets from one state to
    // the next.
    player::KittyEncoder encoder(true);
    PixelScreen screen(geometry.columns, geometry.rows, geometry.cell);
    player::Playback playback(player::burn_demo);
    for (const int boundary : {1, 2, 600, 601}) {
        SCOPED_TRACE("boundary " + std::to_string(boundary));
        playback.seek(boundary);
        const IndexedPicture picture = player::graphics_picture(playback.machine());
        screen.feed(encoder.encode(picture, geometry));
        // Still one placement after each boundary: a new picture takes the old one's place instead
        // of piling up in the terminal's memory.
        EXPECT_EQ(screen.kitty_placements(), 1U);
        expect_shown(screen, exact_colours(picture), true, 2, geometry, geometry.rows);
        EXPECT_EQ(encoder.encode(picture, geometry), "") << "nothing changed";
    }
    // Playback still stands at boundary 601, so this is the picture sent last. Only the geometry
    // differs, and that alone must bring a full transmission to the empty screen.
    const IndexedPicture picture = player::graphics_picture(playback.machine());
    PixelScreen resized(smaller.columns, smaller.rows, smaller.cell);
    resized.feed(encoder.encode(picture, smaller));
    expect_shown(resized, exact_colours(picture), true, 2, smaller, smaller.rows);
    resized.feed(encoder.leave());
    EXPECT_EQ(resized.kitty_placements(), 0U);
    // A transfer cut short by a signal ends with the delete too.
    PixelScreen cut(geometry.columns, geometry.rows, geometry.cell);
    // The encoder must send everything again, since the screen that follows has received nothing
    // yet.
    encoder.forget();
    const std::string whole = encoder.encode(picture, geometry);
    // m=1 marks a chunk with more to follow, so the cut falls inside the first chunk's data. The
    // escape and backslash close that broken sequence; without them the delete would be swallowed
    // as image data. The picture has to be large enough to need more than one chunk.
    cut.feed(whole.substr(0, whole.find("m=1;") + 100) + "\x1b\\" + encoder.leave());
    EXPECT_EQ(cut.kitty_placements(), 0U);
    // The transfer did not reach its last chunk, so the model must not count it as an image
    // received.
    EXPECT_EQ(cut.kitty_transmissions(), 0);
}

} // namespace
