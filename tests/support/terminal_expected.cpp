/*
 * Produces two lists of half-cell colours in the same order, row by row, so that they can be
 * compared entry by entry. expected_halves works its list out from the machine's picture, and
 * shown_halves reads the other from the modelled screen.
 */
#include "tests/support/terminal_expected.h"

#include "player/terminal/terminal_canvas.h"
#include "player/terminal/terminal_encoder.h"
#include "tests/support/pictures.h"

std::vector<terminal_model::Halves> expected_halves(const vga::Machine& machine, int columns,
                                                    int rows, bool aspect, bool true_colour) {
    // The whole picture through the palette, then scaled: what the viewer's sampling must match.
    const player::Rect area = player::terminal_picture_area(columns, rows, aspect);
    const player::RgbImage scaled = test_support::scaled(
        test_support::rgb_of(player::graphics_picture(machine)), area.width, area.height);
    static constexpr uint8_t black[3] = {0, 0, 0};
    // Coordinates count half cells, so y runs to twice the rows. Positions outside the picture
    // area must be caught before the offset is formed, and they give black.
    const auto colour = [&](int x, int y) {
        const bool inside =
            x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
        const uint8_t* pixel =
            inside ? scaled.pixels.data() + 3 * (static_cast<std::size_t>(y - area.y) *
                                                     static_cast<std::size_t>(area.width) +
                                                 static_cast<std::size_t>(x - area.x))
                   : black;
        // The palette reduction comes after scaling, on each sampled pixel.
        return true_colour
                   ? terminal_model::rgb(pixel[0], pixel[1], pixel[2])
                   : terminal_model::indexed(player::xterm_256_index(pixel[0], pixel[1], pixel[2]));
    };
    std::vector<terminal_model::Halves> halves;
    for (int row = 0; row < rows; ++row) {
        // One cell covers two picture rows: cell row 3 takes its upper half from row 6 and its
        // lower from row 7.
        for (int column = 0; column < columns; ++column)
            halves.push_back({colour(column, 2 * row), colour(column, 2 * row + 1)});
    }
    return halves;
}

std::vector<terminal_model::Halves> shown_halves(const terminal_model::Screen& screen) {
    std::vector<terminal_model::Halves> halves;
    for (int row = 0; row < screen.rows(); ++row) {
        for (int column = 0; column < screen.columns(); ++column)
            halves.push_back(screen.halves(column, row));
    }
    return halves;
}
