/*
 * Encodes a canvas as the shortest escapes it finds that turn the picture already on the terminal
 * into the new one. encode packs pixel pairs into cells, compares them with the cells of the last
 * call, and has draw write the changed ones, while draw takes its colour parameters from a small
 * cache. Between calls the encoder remembers the cells shown and the colours last set, so each
 * result must reach the terminal, in order. When something else clears the screen or changes the
 * colours, forget has to come before the next encode.
 */
#include "player/terminal/terminal_encoder.h"

#include "player/terminal/terminal_escapes.h"

#include <algorithm>
#include <array>

namespace player {

namespace {

constexpr std::string_view upper_half_block = "\u2580";
constexpr std::string_view lower_half_block = "\u2584";

constexpr std::array<int, 6> cube_levels{0, 95, 135, 175, 215, 255};
constexpr int cube_first_index = 16;
constexpr int grey_first_index = 232;
constexpr int grey_count = 24;

int square(int value) {
    return value * value;
}

// The limits are the midpoints between neighbouring levels: 47 gives level 0 and 48 gives 95, 114
// gives 95 and 115 gives 135. From there the levels are 40 apart, so 255 gives (255 - 35) / 40 =
// 5.
int nearest_cube_level(int value) {
    return value < 48 ? 0 : value < 115 ? 1 : (value - 35) / 40;
}

// Row and column count from 0 here and from 1 in the escape. Parameters left out mean 1, which
// saves bytes: (0, 0) is ESC [ H, (4, 0) is ESC [ 5 H, and (0, 3) needs both, ESC [ 1 ; 4 H.
std::string cursor_position(int row, int column) {
    std::string escape = "\x1b[";
    if (row > 0 || column > 0) append_decimal(escape, row + 1);
    if (column > 0) {
        escape += ';';
        append_decimal(escape, column + 1);
    }
    escape += 'H';
    return escape;
}

std::string cursor_forward(int columns) {
    if (columns == 1) return "\x1b[C";
    std::string escape = "\x1b[";
    append_decimal(escape, columns);
    escape += 'C';
    return escape;
}

} // namespace

// Compares the best cube entry with the best grey by squared distance; a tie goes to the cube. For
// 128, 128, 128 the cube offers 135 at distance 147 and the ramp offers 128 at distance 0, so the
// result is 232 + 12 = 244.
uint8_t xterm_256_index(uint8_t red, uint8_t green, uint8_t blue) {
    const int r = nearest_cube_level(red);
    const int g = nearest_cube_level(green);
    const int b = nearest_cube_level(blue);
    const int cube_distance = square(cube_levels[static_cast<std::size_t>(r)] - red) +
                              square(cube_levels[static_cast<std::size_t>(g)] - green) +
                              square(cube_levels[static_cast<std::size_t>(b)] - blue);
    // Grey k is 8 + 10k; the grey nearest to a colour is the one nearest to its mean.
    const int mean = (red + green + blue) / 3;
    // Subtracting 3 rounds to the nearest grey: means 13 to 22 give k = 1, grey 18. The clamp
    // holds a mean of 255, which would give 25, at the last grey, 238.
    const int k = std::clamp((mean - 3) / 10, 0, grey_count - 1);
    const int grey = 8 + 10 * k;
    const int grey_distance = square(grey - red) + square(grey - green) + square(grey - blue);
    if (grey_distance < cube_distance) return static_cast<uint8_t>(grey_first_index + k);
    return static_cast<uint8_t>(cube_first_index + 36 * r + 6 * g + b);
}

TerminalEncoder::TerminalColour TerminalEncoder::terminal_colour(const uint8_t* rgb) const {
    if (depth_ == ColourDepth::xterm_256) return xterm_256_index(rgb[0], rgb[1], rgb[2]);
    return TerminalColour{rgb[0]} << 16 | TerminalColour{rgb[1]} << 8 | rgb[2];
}

// The view points into the slot and lasts only until another colour lands there, so callers use it
// at once. The longest text, "2;255;255;255", fills the slot's 13 characters exactly.
std::string_view TerminalEncoder::colour_text(TerminalColour colour) {
    // Fibonacci hashing: the top bits of the product index the slots.
    ColourText& slot = colour_texts_[(colour * 2654435761U) >> (32 - colour_text_bits)];
    // A slot never used holds ColourText::none, which differs from every colour, so it is filled
    // here too. Two colours sharing a slot simply overwrite each other, at the cost of making the
    // text again.
    if (slot.colour != colour) {
        std::string text;
        if (depth_ == ColourDepth::xterm_256) {
            text = "5;";
            append_decimal(text, static_cast<int>(colour));
        } else {
            text = "2;";
            append_decimal(text, static_cast<int>(colour >> 16));
            text += ';';
            append_decimal(text, static_cast<int>(colour >> 8 & 0xFF));
            text += ';';
            append_decimal(text, static_cast<int>(colour & 0xFF));
        }
        slot.colour = colour;
        slot.size = static_cast<uint8_t>(text.size());
        std::copy(text.begin(), text.end(), slot.text.begin());
    }
    return {slot.text.data(), slot.size};
}

std::size_t TerminalEncoder::colour_length(TerminalColour colour) {
    return 3 + colour_text(colour).size(); // "38;" or "48;", then the colour
}

void TerminalEncoder::append_colour(std::string& out, bool foreground, TerminalColour colour) {
    out += foreground ? "38;" : "48;";
    out += colour_text(colour);
}

// `attributes` is updated even when `out` is null, so that a run of cells can be measured one
// after another; a caller that only measures passes a copy.
std::size_t TerminalEncoder::draw(const Cell& cell, Attributes& attributes, std::string* out) {
    struct Choice {
        std::optional<TerminalColour> foreground; // none: the glyph shows no foreground
        std::optional<TerminalColour> background;
        std::string_view glyph;
    };
    // An attribute not yet known is an empty optional and differs from any colour, so the colour
    // is sent.
    const auto changes_foreground = [&](const Choice& choice) {
        return choice.foreground && attributes.foreground != choice.foreground;
    };
    const auto changes_background = [&](const Choice& choice) {
        return choice.background && attributes.background != choice.background;
    };
    // Has to count exactly the bytes written further down. With indices 16 and 231 both changing,
    // a half block takes 3 for the glyph, 7 for "38;5;16", 8 for "48;5;231", 3 for the frame and 1
    // for the separator: 22.
    const auto length = [&](const Choice& choice) {
        const bool foreground = changes_foreground(choice);
        const bool background = changes_background(choice);
        std::size_t bytes = choice.glyph.size();
        if (foreground) bytes += colour_length(*choice.foreground);
        if (background) bytes += colour_length(*choice.background);
        if (foreground || background) bytes += 3; // ESC [ ... m
        if (foreground && background) bytes += 1; // ;
        return bytes;
    };
    // Two half blocks look the same; the one that needs fewer colour changes wins. A cell of one
    // colour is a space, never a full block over an older background.
    const Choice space{std::nullopt, cell.top, " "};
    const std::array<Choice, 2> choices =
        cell.top == cell.bottom
            ? std::array<Choice, 2>{space, space}
            : std::array<Choice, 2>{Choice{cell.top, cell.bottom, upper_half_block},
                                    Choice{cell.bottom, cell.top, lower_half_block}};
    // On a tie the upper half block stays. If the terminal already has the cell's bottom colour as
    // foreground and its top colour as background, the lower half block costs only its 3 bytes.
    const std::size_t first_length = length(choices[0]);
    const std::size_t second_length = length(choices[1]);
    const Choice& chosen = second_length < first_length ? choices[1] : choices[0];
    if (out != nullptr) {
        const bool foreground = changes_foreground(chosen);
        const bool background = changes_background(chosen);
        if (foreground || background) {
            *out += "\x1b[";
            if (foreground) append_colour(*out, true, *chosen.foreground);
            if (foreground && background) *out += ';';
            if (background) append_colour(*out, false, *chosen.background);
            *out += 'm';
        }
        *out += chosen.glyph;
    }
    // A space has no foreground, so the one set earlier stays known and may serve a later cell.
    if (chosen.foreground) attributes.foreground = chosen.foreground;
    if (chosen.background) attributes.background = chosen.background;
    return std::min(first_length, second_length);
}

std::string TerminalEncoder::encode(const RgbImage& canvas) {
    const int columns = canvas.width;
    const int rows = canvas.height / 2;
    const auto row_bytes = 3 * static_cast<std::size_t>(columns);
    std::vector<Cell> cells(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        const uint8_t* top = canvas.pixels.data() + 2 * static_cast<std::size_t>(row) * row_bytes;
        const uint8_t* bottom = top + row_bytes;
        for (int column = 0; column < columns; ++column) {
            const TerminalColour upper = terminal_colour(top + 3 * column);
            // In ASCII both halves get the same colour, so draw always takes its one-colour branch
            // and no half block is sent.
            cells[static_cast<std::size_t>(row * columns + column)] = {
                upper, charset_ == Charset::ascii ? upper : terminal_colour(bottom + 3 * column)};
        }
    }
    // With another size the same index would mean another place on the screen, so the old cells
    // cannot be compared.
    const bool send_all = shown_.empty() || columns != columns_ || rows != rows_;

    std::string out;
    out.reserve(last_size_);
    out += begin_update;
    for (int row = 0; row < rows; ++row) {
        std::optional<int> cursor; // the cursor's column on this row, where known
        for (int column = 0; column < columns; ++column) {
            const auto index = static_cast<std::size_t>(row * columns + column);
            if (!send_all && shown_[index] == cells[index]) continue;
            if (!cursor) {
                out += cursor_position(row, column);
            } else if (*cursor < column) {
                // Drawing a short run of unchanged cells again can cost less than moving over it.
                const std::string forward = cursor_forward(column - *cursor);
                // The trial starts from the real attributes, so its count is what redrawing would
                // take. Three spaces on the current background cost 3 bytes against 4 for ESC [ 3
                // C and are redrawn; four spaces cost as much as the move, and the move is sent.
                // The loop stops once redrawing is no shorter.
                Attributes trial = attributes_;
                std::size_t redraw_length = 0;
                for (int k = *cursor; k < column && redraw_length < forward.size(); ++k) {
                    redraw_length +=
                        draw(cells[static_cast<std::size_t>(row * columns + k)], trial, nullptr);
                }
                if (redraw_length < forward.size()) {
                    for (int k = *cursor; k < column; ++k)
                        draw(cells[static_cast<std::size_t>(row * columns + k)], attributes_, &out);
                } else {
                    out += forward;
                }
            }
            draw(cells[index], attributes_, &out);
            // After the last column the cursor waits to wrap; the next row starts with a move.
            cursor = column + 1 < columns ? std::optional(column + 1) : std::nullopt;
        }
    }
    shown_ = std::move(cells);
    columns_ = columns;
    rows_ = rows;
    // Only the opening escape is there, so no cell changed; last_size_ keeps the size of the last
    // real update.
    if (out.size() == begin_update.size()) return {};
    out += end_update;
    last_size_ = out.size();
    return out;
}

// An empty shown_ makes the next encode send everything, and empty attributes make its first cell
// set its colours again. The cached colour texts stay, as they depend only on the colour depth.
void TerminalEncoder::forget() {
    shown_.clear();
    attributes_ = {};
}

} // namespace player
