/*
 * Scales an indexed picture by nearest neighbour straight into caller-owned memory, turning
 * palette indices into pixels on the way. Both entry points first work out where each source
 * column starts in a target row, then write a row through that table and copy it to the target
 * rows that repeat it. A full scale makes the target from nothing, while a rescale relies on the
 * target still holding the earlier picture and rewrites only the changed spans, returning a
 * rectangle that encloses them.
 */
#include "player/picture/scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace player {

namespace {

// Where each source column lands in a target row: the target pixels of column c are
// [start[c], start[c + 1]), the same for every row; the first x whose nearest_source is c.
std::vector<int> column_starts(int source_width, int target_width) {
    // One extra entry closes the last column and equals target_width, so a column's end is read
    // from its neighbour's start.
    std::vector<int> start(static_cast<std::size_t>(source_width) + 1);
    // This is c * target / source rounded up. For 3 columns into 5 pixels the starts are 0, 2, 4,
    // 5. When shrinking 4 columns to 2 they are 0, 1, 1, 2, 2: columns 1 and 3 have empty ranges
    // and write nothing. The 64-bit product keeps large sizes from overflowing.
    for (int c = 0; c <= source_width; ++c)
        start[static_cast<std::size_t>(c)] =
            static_cast<int>((int64_t{c} * target_width + source_width - 1) / source_width);
    return start;
}

// Source columns [first, last) of one row, each `repeat` target pixels wide, from `out`: a
// whole multiple known when compiling makes each column a few plain stores.
template <int repeat, class Pixel>
void write_repeated(const uint8_t* indices, const std::array<Pixel, 256>& colours, int first,
                    int last, uint8_t* out) {
    constexpr std::size_t pixel_bytes = sizeof(Pixel);
    for (int x = first; x < last; ++x) {
        const Pixel& colour = colours[indices[x]];
        for (int k = 0; k < repeat; ++k, out += pixel_bytes) std::memcpy(out, &colour, pixel_bytes);
    }
}

// Source columns [first, last) of one row written into target pixels from start[first].
template <class Pixel>
void write_columns(const uint8_t* indices, const std::array<Pixel, 256>& colours,
                   const std::vector<int>& start, int first, int last, uint8_t* line) {
    constexpr std::size_t pixel_bytes = sizeof(Pixel);
    uint8_t* out = line + pixel_bytes * static_cast<std::size_t>(start[first]);
    const int source_width = static_cast<int>(start.size()) - 1;
    const int target_width = start.back();
    // With an exact multiple k, start[c] is c * k, so columns follow each other from `out` and the
    // table isn't needed further. A shrinking scale leaves a remainder and takes the general loop,
    // as do multiples above 4.
    if (target_width % source_width == 0) {
        switch (target_width / source_width) {
        case 1:
            return write_repeated<1>(indices, colours, first, last, out);
        case 2:
            return write_repeated<2>(indices, colours, first, last, out);
        case 3:
            return write_repeated<3>(indices, colours, first, last, out);
        case 4:
            return write_repeated<4>(indices, colours, first, last, out);
        default:
            break;
        }
    }
    for (int x = first; x < last; ++x) {
        const Pixel& colour = colours[indices[x]];
        // A copy of fixed size compiles to plain stores, not a call per pixel.
        for (int k = start[x]; k < start[x + 1]; ++k, out += pixel_bytes)
            std::memcpy(out, &colour, pixel_bytes);
    }
}

// The pitch is in bytes and may exceed the row's pixels, so rows are reached through it and not
// through the width.
uint8_t* line_of(PixelArea<uint8_t> bytes, int y) {
    return bytes.bytes + y * bytes.pitch_bytes;
}

} // namespace

// The area borrows the image's pixels, packed with no padding between rows. Resizing or destroying
// the image's pixel storage leaves it dangling.
PixelArea<Rgb> pixel_area(RgbImage& image) {
    return {image.pixels.data(), 3 * static_cast<std::ptrdiff_t>(image.width), image.width,
            image.height};
}

template <class Pixel>
void scale_nearest(const IndexedPicture& picture, const std::array<Pixel, 256>& colours,
                   PixelArea<Pixel> target) {
    if (target.width <= 0 || target.height <= 0) return;
    const std::size_t row_bytes = sizeof(Pixel) * static_cast<std::size_t>(target.width);
    const std::vector<int> start = column_starts(picture.width, target.width);
    // A byte view used just to find rows through the pitch, hence its width of 0.
    const PixelArea<uint8_t> bytes{target.bytes, target.pitch_bytes, 0, target.height};
    const uint8_t* made = nullptr; // the target row that holds source row `made_row`
    int made_row = -1;
    for (int y = 0; y < target.height; ++y) {
        uint8_t* line = line_of(bytes, y);
        const int row = nearest_source(y, picture.height, target.height);
        // Source rows come in ascending order, so repeats are adjacent and remembering one made
        // row is enough. For 2 rows into 5, target rows 0 to 2 show row 0 and rows 3 and 4 show
        // row 1: two are made and three copied. The copy covers row_bytes, not the pitch, leaving
        // row padding untouched.
        if (row == made_row) {
            std::memcpy(line, made, row_bytes);
            continue;
        }
        write_columns(picture.indices.data() + static_cast<std::size_t>(row) * picture.width,
                      colours, start, 0, picture.width, line);
        made = line;
        made_row = row;
    }
}

template <class Pixel>
Rect rescale_changes(const IndexedPicture& before, const std::array<Pixel, 256>& before_colours,
                     const IndexedPicture& after, const std::array<Pixel, 256>& colours,
                     PixelArea<Pixel> target) {
    if (target.width <= 0 || target.height <= 0) return {};
    constexpr std::size_t pixel_bytes = sizeof(Pixel);
    const int width = after.width;
    const bool same_colours = before_colours == colours;
    const std::vector<int> start = column_starts(width, target.width);
    const PixelArea<uint8_t> bytes{target.bytes, target.pitch_bytes, 0, target.height};
    // Compares what is seen, not the index: a different index of the same colour counts as
    // unchanged, and the same index under a changed palette entry counts as changed.
    const auto unchanged = [&](const uint8_t* old_row, const uint8_t* new_row, int x) {
        return std::memcmp(&before_colours[old_row[x]], &colours[new_row[x]], pixel_bytes) == 0;
    };
    int top = target.height;
    int bottom = 0;
    int left = target.width;
    int right = 0;
    int y = 0;
    for (int row = 0; row < after.height && y < target.height; ++row) {
        // Target rows [y, rows_end) show this source row. The range is empty when shrinking skips
        // it: for 4 rows into 2, target row 1 shows row 2, so row 1 leaves y where it is.
        const int rows_end = [&] {
            int end = y;
            while (end < target.height && nearest_source(end, after.height, target.height) == row)
                ++end;
            return end;
        }();
        const std::size_t offset = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        const uint8_t* old_row = before.indices.data() + offset;
        const uint8_t* new_row = after.indices.data() + offset;
        int first = 0;
        int last = width;
        if (same_colours) {
            // Equal indices show equal colours: whole rows compare at memory speed.
            if (std::memcmp(old_row, new_row, static_cast<std::size_t>(width)) == 0) first = width;
            while (first < last && old_row[first] == new_row[first]) ++first;
            while (last > first && old_row[last - 1] == new_row[last - 1]) --last;
        } else {
            while (first < last && unchanged(old_row, new_row, first)) ++first;
            while (last > first && unchanged(old_row, new_row, last - 1)) --last;
        }
        // Trimming works from both ends only, so unchanged pixels between two changes are written
        // again with the same colours. A row without change or without target rows is passed over.
        if (first < last && y < rows_end) {
            write_columns(new_row, colours, start, first, last, line_of(bytes, y));
            const std::size_t at = pixel_bytes * static_cast<std::size_t>(start[first]);
            const std::size_t span =
                pixel_bytes * static_cast<std::size_t>(start[last] - start[first]);
            // Just the changed span is copied down, as the rest of those rows already holds the
            // right pixels.
            for (int copy = y + 1; copy < rows_end; ++copy)
                std::memcpy(line_of(bytes, copy) + at, line_of(bytes, y) + at, span);
            top = std::min(top, y);
            // Rows are visited downwards, so the latest end is the lowest and needs no maximum.
            bottom = rows_end;
            left = std::min(left, start[first]);
            right = std::max(right, start[last]);
        }
        y = rows_end;
    }
    // The bounds start inverted, so no change gives an empty rectangle. Changes confined to
    // columns that shrinking drops also end here, with left equal to right.
    if (top >= bottom || left >= right) return {};
    return {left, top, right - left, bottom - top};
}

// The template bodies are in this source file, so other files can link only to the pixel types
// instantiated here; a further type needs its own line.
template void scale_nearest(const IndexedPicture&, const std::array<uint8_t, 256>&,
                            PixelArea<uint8_t>);
template void scale_nearest(const IndexedPicture&, const std::array<Rgb, 256>&, PixelArea<Rgb>);
template void scale_nearest(const IndexedPicture&, const std::array<uint32_t, 256>&,
                            PixelArea<uint32_t>);
template Rect rescale_changes(const IndexedPicture&, const std::array<uint32_t, 256>&,
                              const IndexedPicture&, const std::array<uint32_t, 256>&,
                              PixelArea<uint32_t>);

// Entry i is i, so scaling through this table writes the palette indices unchanged.
const std::array<uint8_t, 256>& index_colours() {
    static constexpr std::array<uint8_t, 256> identity = [] {
        std::array<uint8_t, 256> indices{};
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i);
        return indices;
    }();
    return identity;
}

} // namespace player
