#include "player/terminal/sixel_encoder.h"

#include "player/terminal/pixel_fit.h"
#include "player/terminal/terminal_escapes.h"

#include <algorithm>
#include <bitset>
#include <cstring>

namespace player {

namespace {

constexpr int band_rows = 6;
constexpr char empty_sixel = '?';  // 0x3F: no pixel of the six set
constexpr int shortest_repeat = 4; // "!4x" is shorter than "xxxx" from here on

// xterm turns a register's percentage p into p * 65535 / 100 and keeps its top eight bits
// (measured on xterm 379: every percentage from 0 to 100 drawn and read back).
constexpr int xterm_level(int percent) {
    return (percent * 65535 / 100) >> 8;
}

constexpr std::array<uint8_t, 64> percent_table = [] {
    std::array<uint8_t, 64> table{};
    for (int intensity = 0; intensity < 64; ++intensity) {
        const int wanted = vga::to_8_bit(static_cast<uint8_t>(intensity));
        int best = 0;
        for (int percent = 1; percent <= 100; ++percent) {
            const int error = xterm_level(percent) - wanted;
            const int best_error = xterm_level(best) - wanted;
            if (error * error < best_error * best_error) best = percent;
        }
        table[static_cast<std::size_t>(intensity)] = static_cast<uint8_t>(best);
    }
    return table;
}();

struct SixelPlacement {
    int column = 0; // the image's top-left cell
    int row = 0;
    PixelFit fit;
    Size whole_cells; // the picture's size rounded up to whole cells, within the limit
};

int rounded_up(int value, int step) {
    return (value + step - 1) / step * step;
}

// Centred in the text area above the last row, to the cell, within the terminal's limit.
SixelPlacement place(bool aspect, const TerminalGeometry& geometry, std::optional<Size> limit) {
    const Size text{geometry.columns * geometry.cell.width,
                    std::max(geometry.rows - 1, 0) * geometry.cell.height};
    Size area = text;
    if (limit) area = {std::min(area.width, limit->width), std::min(area.height, limit->height)};
    SixelPlacement placement;
    placement.fit = fit_whole_multiple(shown_size(vga::screen_width, aspect), area);
    const Size size = placement.fit.size;
    if (size.width <= 0 || size.height <= 0) return placement;
    placement.column = (text.width - size.width) / 2 / geometry.cell.width;
    placement.row = (text.height - size.height) / 2 / geometry.cell.height;
    placement.whole_cells = {std::min(rounded_up(size.width, geometry.cell.width), area.width),
                             std::min(rounded_up(size.height, geometry.cell.height), area.height)};
    return placement;
}

void append_repeat(std::string& out, char sixel, int count) {
    if (count >= shortest_repeat) {
        out += '!';
        append_decimal(out, count);
        out += sixel;
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

} // namespace

uint8_t sixel_percent(uint8_t intensity) {
    return percent_table[intensity & 63U];
}

void SixelEncoder::extend(ColourLine& line, char sixel, int column, int count) {
    if (line.next_column < column || line.pending != sixel) {
        if (line.pending_count > 0) append_repeat(line.text, line.pending, line.pending_count);
        if (line.next_column < column)
            append_repeat(line.text, empty_sixel, column - line.next_column);
        line.pending = sixel;
        line.pending_count = 0;
    }
    line.pending_count += count;
    line.next_column = column + count;
}

void SixelEncoder::append_band(std::string& out, const Canvas& canvas, int top, int rows) {
    const ShapedIndices& shaped = canvas.shaped;
    std::array<const uint8_t*, band_rows> row_of{};
    for (int y = 0; y < rows; ++y) {
        row_of[static_cast<std::size_t>(y)] =
            top + y < canvas.picture.height
                ? shaped.indices.data() +
                      static_cast<std::ptrdiff_t>((top + y) / shaped.scale) * shaped.size.width
                : black_row_.data();
    }
    band_colours_.clear();
    // Columns that repeat the one before (the multiple, and runs in the picture) only lengthen
    // the runs of its colours: a column's six pixels as (colour, the rows it covers).
    std::array<uint8_t, band_rows> colours{};
    std::array<uint8_t, band_rows> masks{};
    int count = 0;
    int run_start = 0;
    uint64_t run_key = ~uint64_t{0};
    const auto end_run = [&](int end) {
        for (int k = 0; k < count; ++k) {
            const auto i = static_cast<std::size_t>(k);
            extend(lines_[colours[i]], static_cast<char>(empty_sixel + masks[i]), run_start,
                   end - run_start);
        }
    };
    const auto start_run = [&](int column, const auto& colour_of) {
        run_start = column;
        count = 0;
        for (int y = 0; y < rows; ++y) {
            const uint8_t colour = colour_of(y);
            int k = 0;
            while (k < count && colours[static_cast<std::size_t>(k)] != colour) ++k;
            if (k == count) {
                colours[static_cast<std::size_t>(k)] = colour;
                masks[static_cast<std::size_t>(count++)] = 0;
                if (!in_band_.test(colour)) {
                    in_band_.set(colour);
                    band_colours_.push_back(colour);
                }
            }
            masks[static_cast<std::size_t>(k)] |= static_cast<uint8_t>(1U << y);
        }
    };
    for (int x = 0; x < shaped.size.width; ++x) {
        uint64_t key = 0;
        for (int y = 0; y < rows; ++y) key = key << 8 | row_of[static_cast<std::size_t>(y)][x];
        if (key == run_key) continue;
        end_run(x * shaped.scale);
        run_key = key;
        start_run(x * shaped.scale, [&](int y) { return row_of[static_cast<std::size_t>(y)][x]; });
    }
    end_run(canvas.picture.width);
    if (canvas.size.width > canvas.picture.width) {
        start_run(canvas.picture.width, [&](int) { return canvas.black; });
        end_run(canvas.size.width);
    }
    for (std::size_t i = 0; i < band_colours_.size(); ++i) {
        ColourLine& line = lines_[band_colours_[i]];
        append_repeat(line.text, line.pending, line.pending_count);
        if (i > 0) out += '$'; // back to the band's first column for the next colour
        out += '#';
        append_decimal(out, band_colours_[i]);
        out += line.text;
        line.text.clear(); // keeps its storage for the next band
        line.next_column = 0;
        line.pending_count = 0;
    }
    in_band_.reset();
}

void SixelEncoder::append_image(std::string& out, const Canvas& canvas, int top, int bottom) {
    // P2 = 1: pixels no sixel sets keep what is beneath. "1;1: square pixels, then the size.
    out += "\x1bP0;1;0q\"1;1;";
    append_decimal(out, canvas.size.width);
    out += ';';
    append_decimal(out, bottom - top);
    const ShapedIndices& shaped = canvas.shaped;
    std::bitset<256> used;
    const auto row_bytes = static_cast<std::size_t>(shaped.size.width);
    const int picture_bottom = std::min(bottom, canvas.picture.height);
    for (int row = top / shaped.scale; row <= (picture_bottom - 1) / shaped.scale; ++row) {
        const uint8_t* indices = shaped.indices.data() + static_cast<std::size_t>(row) * row_bytes;
        for (std::size_t x = 0; x < row_bytes; ++x) used.set(indices[x]);
    }
    if (bottom > canvas.picture.height || canvas.size.width > canvas.picture.width)
        used.set(canvas.black);
    for (std::size_t colour = 0; colour < used.size(); ++colour) {
        if (!used.test(colour)) continue;
        const vga::PaletteEntry& entry = canvas.palette[colour];
        out += '#';
        append_decimal(out, static_cast<int>(colour));
        out += ";2;";
        append_decimal(out, sixel_percent(entry.red));
        out += ';';
        append_decimal(out, sixel_percent(entry.green));
        out += ';';
        append_decimal(out, sixel_percent(entry.blue));
    }
    for (int y = top; y < bottom; y += band_rows) {
        if (y > top) out += '-'; // the next band
        append_band(out, canvas, y, std::min(band_rows, bottom - y));
    }
    out += "\x1b\\";
}

std::string SixelEncoder::encode(const IndexedPicture& picture, const TerminalGeometry& geometry) {
    const SixelPlacement placement = place(aspect_, geometry, limit_);
    const bool send_all = shown_geometry_ != geometry;
    shown_geometry_ = geometry;
    std::string out(begin_update);
    if (send_all) out += clear_to_black;
    Canvas canvas{shaped_indices(picture, aspect_, placement.fit), placement.fit.size,
                  placement.fit.size, 0, *picture.palette};
    if (canvas.picture.width <= 0 || canvas.picture.height <= 0) {
        shown_ = {};
        return send_all ? out + std::string(end_update) : std::string();
    }
    // Black to the edge of the cells the picture covers, which some terminals (mlterm) would
    // otherwise fill with their own background.
    if (const auto black = black_index(picture)) {
        canvas.size = placement.whole_cells;
        canvas.black = *black;
        canvas.palette[*black] = vga::PaletteEntry{};
        black_row_.assign(static_cast<std::size_t>(canvas.shaped.size.width), *black);
    }
    const ShapedIndices& shaped = canvas.shaped;

    // Text rows of the image whose pixels, or the colours of their registers, changed.
    const int cell_height = geometry.cell.height;
    const int text_rows = (canvas.size.height + cell_height - 1) / cell_height;
    std::vector<bool> changed(static_cast<std::size_t>(text_rows), send_all);
    if (!send_all) {
        std::bitset<256> recoloured;
        for (std::size_t i = 0; i < picture.palette->size(); ++i)
            recoloured[i] = (*picture.palette)[i] != shown_palette_[i];
        const auto row_bytes = static_cast<std::size_t>(shaped.size.width);
        for (int row = 0; row < shaped.size.height; ++row) {
            const uint8_t* indices =
                shaped.indices.data() + static_cast<std::size_t>(row) * row_bytes;
            bool differs =
                std::memcmp(indices,
                            shown_.indices.data() + static_cast<std::size_t>(row) * row_bytes,
                            row_bytes) != 0;
            for (std::size_t x = 0; !differs && recoloured.any() && x < row_bytes; ++x)
                differs = recoloured.test(indices[x]);
            if (!differs) continue;
            // The screen rows this row covers at its multiple, and their text rows.
            const int first = row * shaped.scale / cell_height;
            const int last = ((row + 1) * shaped.scale - 1) / cell_height;
            for (int text_row = first; text_row <= last; ++text_row)
                changed[static_cast<std::size_t>(text_row)] = true;
        }
    }
    if (std::find(changed.begin(), changed.end(), true) == changed.end()) return {};

    const auto draw_rows = [&](int first_text_row, int end_text_row) {
        out += cursor_to(placement.row + first_text_row, placement.column);
        append_image(out, canvas, first_text_row * cell_height,
                     std::min(end_text_row * cell_height, canvas.size.height));
    };
    if (send_all || !keeps_images_) {
        draw_rows(0, text_rows);
    } else {
        for (int first = 0; first < text_rows; ++first) {
            if (!changed[static_cast<std::size_t>(first)]) continue;
            int end = first + 1;
            while (end < text_rows && changed[static_cast<std::size_t>(end)]) ++end;
            draw_rows(first, end);
            first = end;
        }
    }
    out += end_update;
    shown_ = std::move(canvas.shaped);
    shown_palette_ = *picture.palette;
    return out;
}

} // namespace player
