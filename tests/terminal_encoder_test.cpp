/*
 * Checks the escapes that draw pictures in half blocks by feeding them to a model terminal and
 * reading its cells back. A Playback is moved to a boundary, its machine becomes a canvas with two
 * pixels to a cell, and the encoder turns that into bytes for the model. The encoder sends
 * differences from what it sent before, so its results must reach one model in order, unless it is
 * told to forget or the size changes. The palette, picture area and text screen functions are
 * tested directly.
 */
#include "player/session/playback.h"
#include "player/terminal/terminal_canvas.h"
#include "player/terminal/terminal_encoder.h"
#include "tests/support/terminal_expected.h"
#include "tests/support/terminal_model.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using player::ColourDepth;
using player::RgbImage;
using player::TerminalEncoder;

// Rows are counted in cells and pixels lie two to a cell, so 20 x 10 cells give a 20 x 20 image of
// 1200 bytes, which the vector sets to zero.
RgbImage black_canvas(int columns, int rows) {
    return {columns, 2 * rows,
            std::vector<uint8_t>(3 * static_cast<std::size_t>(columns * 2 * rows))};
}

// x and y count pixels, not cells, and are not checked against the size. In an image 20 wide,
// pixel 7,9 is number 187 and starts at byte 561.
void set_pixel(RgbImage& image, int x, int y, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t* pixel = image.pixels.data() + 3 * static_cast<std::size_t>(y * image.width + x);
    pixel[0] = red;
    pixel[1] = green;
    pixel[2] = blue;
}

// Used with the final letter of an escape to count cursor moves ("H") or colour changes ("m").
// That works because the half-block pictures hold no letters as glyphs.
int count_of(const std::string& text, std::string_view part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(TerminalEncoder, ScreenFollowsEveryFrameOfARun) {
    struct Case {
        const player::Demo* demo;
        std::vector<int> boundaries; // encoded in turn, each onto what the last one left
        int columns;
        int rows;
        bool aspect;
        ColourDepth depth;
    };
    const Case cases[] = {
        // circles, the palette change that starts the smear, rotozoom, sort wipe
        {&player::intro_demo,
         {1, 2, 3, 340, 341, 342, 500, 501, 700, 979},
         160,
         50,
         true,
         ColourDepth::true_colour},
        {&player::intro_demo, {1, 2, 340, 341, 500, 700}, 37, 11, true, ColourDepth::xterm_256},
        {&player::burn_demo, {1, 2, 300, 301, 302, 900}, 160, 50, false, ColourDepth::true_colour},
        {&player::burn_demo, {1, 300, 301}, 80, 24, true, ColourDepth::xterm_256},
    };
    for (const Case& c : cases) {
        // One encoder and one screen serve the whole run, so a cell that the encoder wrongly takes
        // for unchanged stays wrong on the model and shows up at that boundary.
        TerminalEncoder encoder(c.depth);
        terminal_model::Screen screen(c.columns, c.rows);
        player::Playback playback(*c.demo);
        for (const int boundary : c.boundaries) {
            SCOPED_TRACE(std::string(c.demo->name) + " boundary " + std::to_string(boundary) +
                         " at " + std::to_string(c.columns) + "x" + std::to_string(c.rows));
            playback.seek(boundary);
            screen.feed(encoder.encode(
                player::terminal_canvas(playback.machine(), c.columns, c.rows, c.aspect)));
            // Fatal on purpose, since later boundaries build on this screen and would fail along
            // with it.
            ASSERT_EQ(shown_halves(screen),
                      expected_halves(playback.machine(), c.columns, c.rows, c.aspect,
                                      c.depth == ColourDepth::true_colour));
            // Where a font's block glyph leaves part of its cell to the background, that is
            // one of the cell's own colours, never one an older picture left.
            for (int row = 0; row < c.rows; ++row) {
                for (int column = 0; column < c.columns; ++column) {
                    const terminal_model::Halves halves = screen.halves(column, row);
                    const terminal_model::Colour background = screen.cell(column, row).background;
                    ASSERT_TRUE(background == halves.top || background == halves.bottom)
                        << "cell " << column << "," << row;
                }
            }
        }
    }
}

// Where the locale is not UTF-8 every byte sent is ASCII: each cell a space on the colour of
// its upper pixel, and the text screen's characters beyond ASCII as '?'.
TEST(TerminalEncoder, AsciiAlone) {
    const auto ascii = [](const std::string& bytes) {
        // char may be signed, and a byte such as 0xE2 would then be -30 and pass the comparison
        // without the cast.
        return std::all_of(bytes.begin(), bytes.end(),
                           [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    };
    player::Playback playback(player::intro_demo);
    playback.seek(500);
    const int columns = 80;
    const int rows = 24;
    TerminalEncoder encoder(ColourDepth::true_colour, player::Charset::ascii);
    const std::string sent =
        encoder.encode(player::terminal_canvas(playback.machine(), columns, rows, true));
    EXPECT_TRUE(ascii(sent));
    terminal_model::Screen screen(columns, rows);
    screen.feed(sent);
    const auto expected = expected_halves(playback.machine(), columns, rows, true, true);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const terminal_model::Cell& cell = screen.cell(column, row);
            ASSERT_EQ(cell.glyph, " ");
            ASSERT_EQ(cell.background,
                      expected[static_cast<std::size_t>(row * columns + column)].top);
        }
    }

    vga::Machine machine;
    machine.enter_text_mode();
    machine.text_character(0, 0) = 0xDB; // a full block
    machine.text_character(0, 1) = 'A';
    machine.text_character(0, 2) = 0x01; // a face
    const std::string text = player::text_screen_escapes(machine, 80, 25, player::Charset::ascii);
    EXPECT_TRUE(ascii(text));
    // The test for ASCII would let the raw byte 0x01 through, so this search is what shows that
    // the face was replaced as well as the block.
    EXPECT_NE(text.find("?A?"), std::string::npos);
}

TEST(TerminalEncoder, UnchangedFrameSendsNothing) {
    for (const ColourDepth depth : {ColourDepth::true_colour, ColourDepth::xterm_256}) {
        TerminalEncoder encoder(depth);
        player::Playback playback(player::intro_demo);
        playback.seek(100);
        const RgbImage canvas = player::terminal_canvas(playback.machine(), 160, 50, true);
        EXPECT_FALSE(encoder.encode(canvas).empty());
        // Nothing at all may be sent, so the comparison has to come before any escape that goes
        // with a frame.
        EXPECT_EQ(encoder.encode(canvas), "");
    }
}

TEST(TerminalEncoder, OneChangedPixelSendsOneCell) {
    struct Case {
        int x;
        int y;
    };
    // Corners, where cursor moves and the waiting wrap after the last column matter, and a
    // bottom half in the middle.
    const Case cases[] = {{0, 0}, {19, 0}, {0, 19}, {19, 19}, {7, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE("pixel " + std::to_string(c.x) + "," + std::to_string(c.y));
        TerminalEncoder encoder(ColourDepth::true_colour);
        terminal_model::Screen screen(20, 10);
        RgbImage canvas = black_canvas(20, 10);
        screen.feed(encoder.encode(canvas));
        // The first picture has already written all 200 cells, so what counts is the difference
        // from here.
        const int glyphs_before = screen.glyphs_written();
        set_pixel(canvas, c.x, c.y, 170, 0, 0);
        const std::string sent = encoder.encode(canvas);
        screen.feed(sent);
        EXPECT_EQ(screen.glyphs_written() - glyphs_before, 1);
        EXPECT_EQ(count_of(sent, "H"), 1) << "one cursor move";
        // Two pixel rows share a cell: pixel 7,9 lies in row 4, and since 9 is odd it is the
        // bottom half.
        const terminal_model::Halves halves = screen.halves(c.x, c.y / 2);
        const terminal_model::Colour red = terminal_model::rgb(170, 0, 0);
        EXPECT_EQ(c.y % 2 == 0 ? halves.top : halves.bottom, red);
    }
}

TEST(TerminalEncoder, SetsEachColourOnlyWhenItChanges) {
    TerminalEncoder encoder(ColourDepth::true_colour);
    RgbImage canvas = black_canvas(30, 10);
    const std::string first = encoder.encode(canvas);
    EXPECT_EQ(count_of(first, "m"), 1) << "one colour for a picture of one colour";
    // 13 sequences in all: 2 set aside, 1 colour and 10 moves for the 10 rows.
    EXPECT_EQ(count_of(first, "\x1b[") - 2, 1 + 10) << "one colour, one cursor move per row";

    // Two cells in one row with an unchanged one between: redrawn or stepped over, never
    // repositioned from the start of the row.
    set_pixel(canvas, 3, 0, 255, 255, 255);
    set_pixel(canvas, 5, 0, 255, 255, 255);
    const std::string second = encoder.encode(canvas);
    EXPECT_EQ(count_of(second, "H"), 1);
    // Catches waste that counting moves does not. One 24-bit colour such as white takes 19 bytes,
    // so 60 leave little room for setting colours again.
    EXPECT_LE(second.size(), 60u);
}

TEST(TerminalEncoder, ForgetAndNewSizeSendEveryCell) {
    TerminalEncoder encoder(ColourDepth::xterm_256);
    terminal_model::Screen screen(12, 6);
    const RgbImage canvas = black_canvas(12, 6);
    screen.feed(encoder.encode(canvas));
    encoder.forget();
    int before = screen.glyphs_written();
    screen.feed(encoder.encode(canvas));
    // The canvas is the same as before, so without forget() nothing would have been sent. Now all
    // 72 cells must come.
    EXPECT_EQ(screen.glyphs_written() - before, 12 * 6);

    // The model has a fixed size, so the wider canvas needs a new one. Here forget() is not
    // called: the change of size alone must make the encoder send all 98 cells.
    terminal_model::Screen larger(14, 7);
    larger.feed(encoder.encode(black_canvas(14, 7)));
    EXPECT_EQ(larger.glyphs_written(), 14 * 7);
}

TEST(TerminalEncoder, NearestXterm256Colour) {
    struct Case {
        uint8_t red, green, blue;
        int index;
    };
    // Entries from 16 form a 6 x 6 x 6 cube with levels 0, 95, 135, 175, 215, 255, and those from
    // 232 are greys in steps of 10 from 8. So 95,135,175 is 16 + 36 + 2 * 6 + 3 = 67. The dark
    // blue 0,0,40 goes to grey 18,18,18, at a squared distance of 1132 against 1600 for black.
    const Case cases[] = {
        {0, 0, 0, 16},      {255, 255, 255, 231}, {255, 0, 0, 196},  {170, 0, 0, 124},
        {85, 85, 85, 240},  {128, 128, 128, 244}, {8, 8, 8, 232},    {238, 238, 238, 255},
        {95, 135, 175, 67}, {252, 84, 252, 207},  {20, 20, 20, 233}, {0, 0, 40, 233},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.red) + "," + std::to_string(c.green) + "," +
                     std::to_string(c.blue));
        EXPECT_EQ(player::xterm_256_index(c.red, c.green, c.blue), c.index);
    }
}

TEST(TerminalPicture, AreaKeepsTheShapeCentred) {
    struct Case {
        int columns = 0;
        int rows = 0;
        bool aspect = false;
        player::Rect area;
    };
    // Areas are in canvas pixels, two to a row. 160 x 50 cells are 160 x 100 pixels; at 4:3 a
    // height of 100 allows a width of 133, and half of the 27 left over, rounded down, is x = 13.
    // In a single cell the height of 0.75 rounds down to 0, an empty area that must still be
    // handled.
    const Case cases[] = {
        {160, 50, true, {13, 0, 133, 100}}, {80, 24, true, {8, 0, 64, 48}},
        {80, 100, true, {0, 70, 80, 60}},   {160, 50, false, {0, 0, 160, 100}},
        {100, 30, false, {2, 0, 96, 60}},   {1, 1, true, {0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        const player::Rect area = player::terminal_picture_area(c.columns, c.rows, c.aspect);
        EXPECT_EQ(area.x, c.area.x);
        EXPECT_EQ(area.y, c.area.y);
        EXPECT_EQ(area.width, c.area.width);
        EXPECT_EQ(area.height, c.area.height);
    }
}

TEST(TerminalPicture, TextScreenAsDosLeavesIt) {
    struct Case {
        const player::Demo* demo;
        int columns, rows;
        int cursor_column, cursor_row;
    };
    const Case cases[] = {
        {&player::intro_demo, 160, 50, 0, 12},
        {&player::intro_demo, 45, 8, 0, 7}, // cut to the terminal, cursor on its last row
        {&player::burn_demo, 80, 25, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.demo->name) + " in " + std::to_string(c.columns) + "x" +
                     std::to_string(c.rows));
        player::Playback playback(*c.demo);
        playback.run_to_end();
        const vga::Machine& machine = playback.machine();
        terminal_model::Screen screen(c.columns, c.rows);
        // A cell that the escapes leave alone keeps its x and fails the comparison below, blank
        // cells included.
        screen.feed(std::string(c.columns * c.rows, 'x')); // what was there before
        screen.feed(player::text_screen_escapes(machine, c.columns, c.rows, player::Charset::utf8));
        EXPECT_EQ(screen.cursor_column(), c.cursor_column);
        EXPECT_EQ(screen.cursor_row(), c.cursor_row);
        for (int row = 0; row < c.rows; ++row) {
            for (int column = 0; column < c.columns; ++column) {
                // Cells beyond the DOS text screen, as in the 160 x 50 case, must be blank.
                const bool on_text_screen = row < vga::text_rows && column < vga::text_columns;
                // Compared as a single byte, which fits because the final texts are ASCII. Another
                // character would come back as a glyph of several UTF-8 bytes.
                const char expected =
                    on_text_screen ? static_cast<char>(machine.text_character(row, column)) : ' ';
                ASSERT_EQ(screen.cell(column, row).glyph, std::string(1, expected))
                    << "row " << row << " column " << column;
            }
        }
    }
}

} // namespace
