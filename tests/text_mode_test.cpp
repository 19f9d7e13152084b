/*
 * Checks the text screen dot by dot, and also as UTF-8 text. A test takes the machine left by a
 * finished playback, or fills character and attribute cells by hand, paints it with a font, turns
 * the palette indices into RGB and compares single pixels. Hand-made fonts with known dots let a
 * test say exactly which pixels must light. Positions follow from a cell of 9 x 16 pixels: column
 * times 9, row times 16. The blink, code page and text output tests paint nothing and check their
 * functions directly.
 */
#include "player/session/demo.h"
#include "player/session/playback.h"
#include "player/text/code_page_437.h"
#include "player/text/font_file.h"
#include "player/text/text_output.h"
#include "player/text/text_picture.h"
#include "tests/support/pictures.h"

#include <array>
#include <gtest/gtest.h>

namespace player {
namespace {

using Rgb = std::array<uint8_t, 3>;

// Pixels are three bytes each, row after row: (1, 2) in a picture 720 wide starts at 3 * (2 * 720
// + 1) = 4323. There is no bounds check, so x and y must lie inside the image.
Rgb pixel_at(const RgbImage& image, int x, int y) {
    const auto offset = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                             static_cast<std::size_t>(x));
    return {image.pixels[offset], image.pixels[offset + 1], image.pixels[offset + 2]};
}

// The painter's picture through its palette, as a viewer shows it.
RgbImage text_picture(const vga::Machine& machine, const Font& font, bool cursor_visible) {
    // The painter and its picture are temporaries that live until the end of this statement, so
    // the view has to be converted to RGB here and not kept.
    return test_support::rgb_of(TextPainter(font).paint(machine, cursor_visible).view());
}

constexpr Rgb black{0, 0, 0};
// The foreground of attribute 0x07, which the tests also expect in cells whose attribute they
// never set.
constexpr Rgb light_grey{0xAA, 0xAA, 0xAA};

// A font of the given size whose every glyph is one lit pixel at (x, y).
Font single_dot_font(int width, int height, int x, int y) {
    Font font;
    font.width = width;
    font.height = height;
    font.glyph_count = 256;
    // Rows are padded to whole bytes: 12 dots take 2 bytes.
    font.row_bytes = (width + 7) / 8;
    font.bitmap.assign(static_cast<std::size_t>(256 * height * font.row_bytes), 0);
    for (int glyph = 0; glyph < 256; ++glyph) {
        // The leftmost dot is the highest bit. For a 16 x 32 font with its dot at (15, 31), glyph
        // 0 sets byte 31 * 2 + 1 = 63 to 0x80 >> 7 = 0x01.
        font.bitmap[static_cast<std::size_t>((glyph * height + y) * font.row_bytes + x / 8)] =
            static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return font;
}

// Every dot of every glyph is lit. Width, height and row_bytes stay at Font's defaults, which have
// to agree with the 16 bytes per glyph assigned here.
Font solid_font() {
    Font font;
    font.glyph_count = 256;
    font.bitmap.assign(256 * 16, 0xFF);
    return font;
}

// The demo is played to its end once for the whole suite, and its tests share that machine and
// font. They must only read them, or the result of one test would depend on those run before it.
class CreditsScreen : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        playback_ = new Playback(intro_demo);
        playback_->run_to_end();
        font_ = new Font(load_psf_font(default_font_path()));
    }
    static void TearDownTestSuite() {
        delete playback_;
        delete font_;
    }
    static inline Playback* playback_ = nullptr;
    static inline Font* font_ = nullptr;
};

TEST_F(CreditsScreen, ShowsLightGreyGlyphsOnBlack) {
    const RgbImage image = text_picture(playback_->machine(), *font_, false);
    // 80 columns of 9 and 25 rows of 16. A wrong size stops the test here, before the fixed
    // positions below index the pixels.
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 400);
    // Row 0 begins "A Mosscrawl" at column 29: the tip of the A is dot 3 of scan line 2.
    ASSERT_EQ(playback_->machine().text_character(0, 29), 'A');
    EXPECT_EQ(pixel_at(image, 29 * 9 + 3, 2), light_grey);
    EXPECT_EQ(pixel_at(image, 29 * 9 + 2, 2), black);
    EXPECT_EQ(pixel_at(image, 29 * 9, 7), light_grey); // crossbar
    EXPECT_EQ(pixel_at(image, 29 * 9 + 8, 7), black);  // ninth column stays blank
    EXPECT_EQ(pixel_at(image, 0, 0), black);
    EXPECT_EQ(pixel_at(image, 719, 399), black);
    // Every pixel is one of the two colours, and only rows 0 to 9 hold text.
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb pixel = pixel_at(image, x, y);
            if (pixel == black) continue;
            // Assertions end the test at the first wrong pixel; expectations could report up to
            // 288,000 of them.
            ASSERT_EQ(pixel, light_grey) << x << "," << y;
            ASSERT_LT(y, 10 * 16) << x;
            // Text may cover columns 20 to 59 only, which is x from 180 to 539.
            ASSERT_GE(x, 20 * 9) << y;
            ASSERT_LT(x, 60 * 9) << y;
        }
    }
}

TEST_F(CreditsScreen, DrawsTheCursorAtRow12Column0) {
    const RgbImage with_cursor = text_picture(playback_->machine(), *font_, true);
    const RgbImage without_cursor = text_picture(playback_->machine(), *font_, false);
    const int cell_top = 12 * 16;
    for (int y = cell_top; y < cell_top + 16; ++y) {
        for (int x = 0; x < 9; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const bool cursor_line = y == cell_top + 13 || y == cell_top + 14;
            EXPECT_EQ(pixel_at(with_cursor, x, y), cursor_line ? light_grey : black);
            EXPECT_EQ(pixel_at(without_cursor, x, y), black);
        }
    }
    // Nothing else changes.
    EXPECT_EQ(pixel_at(with_cursor, 9, cell_top + 13), black);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < with_cursor.pixels.size(); ++i)
        differing += with_cursor.pixels[i] != without_cursor.pixels[i];
    // Three colour bytes for each of 9 dots on 2 lines, 54 in all. Each byte counts because light
    // grey differs from black in all three channels.
    EXPECT_EQ(differing, 3u * 9u * 2u);
}

// The low four bits choose the foreground and bits 4 to 6 the background: 0x1E is colour 14 on
// colour 1, yellow on blue. Attributes with bit 7 set must still show their foreground here,
// although the cursor is hidden.
TEST(TextPicture, ColoursComeFromTheAttribute) {
    vga::Machine machine;
    const struct {
        uint8_t attribute;
        Rgb foreground;
        Rgb background;
    } cases[] = {
        {0x07, {0xAA, 0xAA, 0xAA}, {0x00, 0x00, 0x00}},
        {0x1E, {0xFF, 0xFF, 0x55}, {0x00, 0x00, 0xAA}},
        {0x46, {0xAA, 0x55, 0x00}, {0xAA, 0x00, 0x00}}, // brown, not dark yellow
        {0x9C, {0xFF, 0x55, 0x55}, {0x00, 0x00, 0xAA}}, // bit 7 blinks, no bright background
        {0xF0, {0x00, 0x00, 0x00}, {0xAA, 0xAA, 0xAA}},
        {0x78, {0x55, 0x55, 0x55}, {0xAA, 0xAA, 0xAA}},
    };
    // Character 'B' in a single-dot font lights only dot (0, 0) of the cell.
    const Font font = single_dot_font(8, 16, 0, 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        machine.text_character(3, static_cast<int>(i)) = 'B';
        machine.text_attribute(3, static_cast<int>(i)) = cases[i].attribute;
    }
    const RgbImage image = text_picture(machine, font, false);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << std::hex << int{cases[i].attribute});
        const int left = static_cast<int>(i) * 9;
        EXPECT_EQ(pixel_at(image, left, 3 * 16), cases[i].foreground);
        EXPECT_EQ(pixel_at(image, left + 1, 3 * 16), cases[i].background);
        // The cell's last dot is in the ninth column, which for 'B' must take the background
        // colour rather than stay black.
        EXPECT_EQ(pixel_at(image, left + 8, 3 * 16 + 15), cases[i].background);
    }
}

TEST(TextPicture, NinthColumnRepeatsOnlyForLineGraphics) {
    vga::Machine machine;
    // The values sit on both sides of each limit, 0xBF and 0xC0, then 0xDF and 0xE0. 0xB3 is a
    // line character too, but lies outside the range.
    const int characters[] = {0x00, 0x41, 0xB3, 0xBF, 0xC0, 0xC4, 0xDF, 0xE0, 0xFF};
    for (std::size_t i = 0; i < std::size(characters); ++i)
        machine.text_character(0, static_cast<int>(i)) = static_cast<uint8_t>(characters[i]);
    // With a solid font the eighth column is lit for every character, so the ninth alone tells
    // whether it was repeated.
    const RgbImage image = text_picture(machine, solid_font(), false);
    for (std::size_t i = 0; i < std::size(characters); ++i) {
        SCOPED_TRACE(testing::Message() << std::hex << characters[i]);
        const bool repeated = characters[i] >= 0xC0 && characters[i] <= 0xDF;
        for (int y = 0; y < 16; ++y) {
            EXPECT_EQ(pixel_at(image, static_cast<int>(i) * 9 + 7, y), light_grey);
            EXPECT_EQ(pixel_at(image, static_cast<int>(i) * 9 + 8, y),
                      repeated ? light_grey : black);
        }
    }
}

TEST(TextPicture, OtherFontSizesFillTheCharacterBox) {
    const struct {
        const char* name = "";
        Font font;
        // The lit dots of the 8 x 16 box.
        int box_left = 0;
        int box_right = 0;
        int box_top = 0;
        int box_bottom = 0;
    } cases[] = {
        {"8x16 as it is", single_dot_font(8, 16, 5, 9), 5, 6, 9, 10},
        {"8x8 doubled in height", single_dot_font(8, 8, 2, 7), 2, 3, 14, 16},
        {"4x8 doubled both ways", single_dot_font(4, 8, 1, 0), 2, 4, 0, 2},
        {"16x32 keeps a one-pixel stroke", single_dot_font(16, 32, 15, 31), 7, 8, 15, 16},
        {"12x24 corner", single_dot_font(12, 24, 0, 0), 0, 1, 0, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        vga::Machine machine;
        machine.text_character(0, 0) = 'x';
        const RgbImage image = text_picture(machine, row.font, false);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 9; ++x) {
                // The loop also covers x = 8, which must stay dark in every case, since 'x' is not
                // a line graphics character.
                const bool lit = x >= row.box_left && x < row.box_right && y >= row.box_top &&
                                 y < row.box_bottom;
                EXPECT_EQ(pixel_at(image, x, y), lit ? light_grey : black) << x << "," << y;
            }
        }
    }
}

TEST(TextPicture, CursorTakesTheCellsForegroundColour) {
    vga::Machine machine;
    // The last cell of the screen, x 711 to 719 and y 384 to 399, so a cursor drawn too far right
    // or down would leave the picture.
    machine.place_cursor(24, 79);
    machine.text_attribute(24, 79) = 0x2E; // yellow on green
    const RgbImage image = text_picture(machine, single_dot_font(8, 16, 0, 0), true);
    EXPECT_EQ(pixel_at(image, 79 * 9 + 4, 24 * 16 + 13), (Rgb{0xFF, 0xFF, 0x55}));
    // The cursor spans all nine columns, unlike the glyph. The points checked avoid dot (0, 0),
    // which the font lights in every cell.
    EXPECT_EQ(pixel_at(image, 79 * 9 + 8, 24 * 16 + 14), (Rgb{0xFF, 0xFF, 0x55}));
    EXPECT_EQ(pixel_at(image, 79 * 9 + 4, 24 * 16 + 12), (Rgb{0x00, 0xAA, 0x00}));
    EXPECT_EQ(pixel_at(image, 79 * 9 + 4, 24 * 16 + 15), (Rgb{0x00, 0xAA, 0x00}));
}

TEST(CursorBlink, LitForEightRefreshesThenDarkForEight) {
    for (int64_t refresh = 0; refresh < 64; ++refresh) {
        SCOPED_TRACE(refresh);
        EXPECT_EQ(cursor_lit(refresh), refresh % 16 < 8);
    }
    // 2^40 is a multiple of 16, so it begins a lit phase, and eight refreshes later a dark one
    // begins.
    EXPECT_TRUE(cursor_lit(int64_t{1} << 40));
    EXPECT_FALSE(cursor_lit((int64_t{1} << 40) + 8));
}

TEST(CursorBlink, NextBlinkIsTheFirstRefreshThatChangesTheCursor) {
    for (int64_t refresh = 0; refresh < 64; ++refresh) {
        SCOPED_TRACE(refresh);
        const int64_t next = next_blink(refresh);
        // Strictly later, even when the refresh is itself a change: from 5 the next is 8, and from
        // 8 it is 16. The loop below then rules out an earlier change that was skipped.
        EXPECT_GT(next, refresh);
        EXPECT_NE(cursor_lit(next), cursor_lit(refresh));
        for (int64_t between = refresh + 1; between < next; ++between)
            EXPECT_EQ(cursor_lit(between), cursor_lit(refresh));
    }
}

TEST(CodePage437, BytesShowAsTheVgaCharacterSet) {
    struct Case {
        uint8_t byte;
        std::string_view utf8;
    };
    const Case cases[] = {{0x00, " "},      {0x01, "\u263A"}, {0x20, " "},      {0x41, "A"},
                          {0x7E, "~"},      {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xB3, "\u2502"},
                          {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.byte});
        EXPECT_EQ(code_page_437(c.byte), c.utf8);
    }
    // Printable ASCII maps to itself. The range stops before 0x7F, which has a picture of its own
    // in the table above.
    for (int byte = 0x20; byte < 0x7F; ++byte)
        EXPECT_EQ(code_page_437(static_cast<uint8_t>(byte)), std::string(1, char(byte)));
}

TEST(TextOutput, RowsAboveTheCursorInUtf8WithoutTrailingBlanks) {
    vga::Machine machine;
    machine.enter_text_mode();
    machine.text_character(0, 3) = 'A';
    machine.text_character(1, 0) = 0xC9; // a box corner
    machine.text_character(1, 1) = 0x00;
    machine.text_character(1, 2) = 0xCD;
    // A cursor on row 3 selects rows 0 to 2, so the empty row 2 still gives a newline. Blanks
    // before or between characters are kept, and the 0x00 in row 1 comes out as a space.
    machine.place_cursor(3, 0);
    EXPECT_EQ(text_rows_above_cursor(machine), "   A\n\u2554 \u2550\n\n");
}

} // namespace
} // namespace player
