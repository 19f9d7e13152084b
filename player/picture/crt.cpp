/*
 * Draws an indexed picture at another size with scan lines, softened pixel edges and coloured
 * stripes, adding up in linear light and encoding at the end. Tables for a pair of sizes hold each
 * output row's weights over picture rows, by intensity, and each output column's weights over
 * picture columns. A row is drawn by summing down into a light buffer, then across into pixels;
 * SIMD paths are tried first and the plain code does what they decline. CrtPainter keeps the
 * tables and the last picture's colours, so that draw_changes can draw just the spans that read
 * changed pixels, in bands that may run side by side.
 */
#include "player/picture/crt.h"

#include "player/picture/crt_fast.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace player {

namespace {

using Model = CrtParameters;

// The share of a raised cosine of half-width `radius` (its integral 1) that lies left of `t`,
// measured from its middle.
double raised_cosine_share(double t, double radius) {
    // The ends are cut off exactly, as the formula holds only within the radius. In the middle, t
    // = 0, it gives radius / (2 * radius) = 0.5; at half the radius about 0.91.
    if (t <= -radius) return 0;
    if (t >= radius) return 1;
    return (t + radius + radius / std::numbers::pi * std::sin(std::numbers::pi * t / radius)) /
           (2 * radius);
}

// The integral of raised_cosine_share from far left to `t`.
double raised_cosine_share_integral(double t, double radius) {
    if (t <= -radius) return 0;
    // Past the right end the share is 1, so the integral grows as t does. It starts there at
    // radius, because by symmetry the curve averages one half over its width of 2 * radius.
    if (t >= radius) return t;
    const double pi = std::numbers::pi;
    return ((t + radius) * (t + radius) / 2 -
            radius * radius / (pi * pi) * (std::cos(pi * t / radius) + 1)) /
           (2 * radius);
}

// The share of a scan line's light left of `t` pitches from its middle, for a pixel of linear
// light `light`: its beam, or where scan lines cannot be shown the pitch filled evenly.
double scan_line_share(double t, double light, bool scan_lines_shown) {
    // The line fills its pitch from -0.5 to 0.5 and nothing beyond, so neighbouring lines meet
    // without gap or overlap.
    if (!scan_lines_shown) return std::clamp(t + 0.5, 0.0, 1.0);
    const double radius =
        Model::beam_radius_dark + (Model::beam_radius_bright - Model::beam_radius_dark) * light;
    return raised_cosine_share(t, radius);
}

// The light of a picture pixel's column across, one pixel wide and softened at its edges, over
// [t0, t1) in pixels from its left edge, as the average over that span.
double column_light(double t0, double t1) {
    const double r = Model::beam_softness;
    // The column's light at t is the share of the edge at 0 less that of the edge at 1; this is
    // its integral. Wherever both ends of the span lie at least r inside the pixel, it is t itself
    // and the average comes to 1.
    const auto span = [r](double t) {
        return raised_cosine_share_integral(t, r) - raised_cosine_share_integral(t - 1, r);
    };
    return (span(t1) - span(t0)) / (t1 - t0);
}

double intensity_light(int intensity) {
    return srgb_to_linear(vga::to_8_bit(static_cast<uint8_t>(intensity)) / 255.0);
}

// Clamped before rounding, so that a sum a little outside 0 to 1 cannot wrap in 16 bits.
uint16_t fixed(double value) {
    return static_cast<uint16_t>(std::lround(std::clamp(value, 0.0, 1.0) * crt_light_one));
}

// A window of `taps` from the first index with a weight, kept within [0, count).
int window_start(int first_used, int taps, int count) {
    // With 4 taps and 200 indices, a first index of 198 gives a window from 196, so that all its
    // taps can be read. The caller moves its weights along by the difference.
    return std::max(0, std::min(first_used, count - taps));
}

// Works out each output row's weights at full precision first, because the number of taps is the
// widest row's and is known only after all of them. The second pass puts them in the common window
// and turns them into fixed point.
void fill_vertical(CrtTables& tables) {
    const int height = tables.output.height;
    const int rows = tables.picture.height;
    const bool shown = height >= Model::least_lines;
    const double pitch = static_cast<double>(Model::scan_lines) / height; // per output row
    // The first scan line's middle moved onto the middle of an output row, so that at two
    // rows a line one is bright and one dark rather than both alike.
    const double first_middle = 0.5 / pitch;
    // At two output rows a line, pitch is 0.5 and the first middle lies at 1, on the edge between
    // rows 0 and 1; a shift of 0.5 puts it at 1.5, the middle of row 1. At three rows a line it is
    // at 1.5 already, and the shift is 0.
    const double shift = shown ? std::floor(first_middle) + 0.5 - first_middle : 0.0;
    std::array<double, crt_intensity_levels> light{};
    for (int v = 0; v < crt_intensity_levels; ++v)
        light[static_cast<std::size_t>(v)] = intensity_light(v);

    // Each output row's weight from each picture row, by intensity, before the window is known.
    struct Weights {
        int first = 0;
        std::vector<std::array<double, crt_intensity_levels>> rows;
    };
    std::vector<Weights> all(static_cast<std::size_t>(height));
    int taps = 1;
    for (int y = 0; y < height; ++y) {
        // The output row's upper and lower edges, measured in scan lines. With the shift, the
        // first row can begin above 0, where there is no line.
        const double top = (y - shift) * pitch;
        const double bottom = (y + 1 - shift) * pitch;
        // Scan lines reach at most one pitch from their middles.
        const int first_line = std::max(0, static_cast<int>(std::floor(top - 1.5)));
        // A line's middle lies at line + 0.5, so those that can reach the row are above top - 1.5
        // and below bottom + 0.5.
        const int last_line =
            std::min(Model::scan_lines - 1, static_cast<int>(std::ceil(bottom + 0.5)));
        Weights& weights = all[static_cast<std::size_t>(y)];
        int first_row = -1;
        for (int line = first_line; line <= last_line; ++line) {
            const int row = line * rows / Model::scan_lines;
            const double middle = line + 0.5;
            std::array<double, crt_intensity_levels> share{};
            bool any = false;
            for (int v = 0; v < crt_intensity_levels; ++v) {
                const auto level = static_cast<std::size_t>(v);
                // The part of the line's light that falls between the row's edges, divided by the
                // row's height to make it an average: a line spread evenly over two rows gives 0.5
                // / 0.5 = 1 in each.
                share[level] = (scan_line_share(bottom - middle, light[level], shown) -
                                scan_line_share(top - middle, light[level], shown)) /
                               pitch;
                // The beam's width depends on the intensity, so a line may reach this row at some
                // levels and not at others; it counts if it does at one.
                any = any || share[level] > 0;
            }
            if (!any) continue;
            if (first_row < 0) first_row = row;
            const auto index = static_cast<std::size_t>(row - first_row);
            // Lines come in rising order, so the index does not go down. Rows that a step skips
            // are filled with zeros.
            if (weights.rows.size() <= index) weights.rows.resize(index + 1);
            for (std::size_t level = 0; level < share.size(); ++level)
                weights.rows[index][level] += share[level];
        }
        // A row that no line reaches has no weights; it takes row 0 as its start and stays black.
        weights.first = std::max(first_row, 0);
        taps = std::max(taps, static_cast<int>(weights.rows.size()));
    }
    // The window cannot be longer than the picture, or window_start would have nowhere to put it.
    taps = std::min(taps, rows);

    tables.vertical_taps = taps;
    tables.first_row.resize(static_cast<std::size_t>(height));
    // Ordered by output row, then tap, then intensity. Places that get no weight below stay 0 and
    // add nothing.
    tables.vertical.assign(static_cast<std::size_t>(height) * taps * crt_intensity_levels, 0);
    tables.repeats_row_above.assign(static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const Weights& weights = all[static_cast<std::size_t>(y)];
        const int start = window_start(weights.first, taps, rows);
        tables.first_row[static_cast<std::size_t>(y)] = static_cast<uint16_t>(start);
        uint16_t* out =
            tables.vertical.data() + static_cast<std::size_t>(y) * taps * crt_intensity_levels;
        for (std::size_t i = 0; i < weights.rows.size(); ++i) {
            // Where the window was moved back from the picture's end, the weights move up in it:
            // with a first row of 198 and a start of 196, the first weight goes to tap 2.
            const int tap = weights.first + static_cast<int>(i) - start;
            if (tap < 0 || tap >= taps) continue;
            for (int v = 0; v < crt_intensity_levels; ++v) {
                const auto level = static_cast<std::size_t>(v);
                // The intensity's light is multiplied in here, so that drawing down a column is a
                // lookup and an addition for each tap.
                out[tap * crt_intensity_levels + v] = fixed(light[level] * weights.rows[i][level]);
            }
        }
        // A row with the same start and the same weights as the one above comes out the same for
        // whatever picture, so draw_spans may copy it. The weights above lie just before these in
        // the table.
        if (y > 0 && tables.first_row[static_cast<std::size_t>(y - 1)] == start) {
            const std::size_t length = static_cast<std::size_t>(taps) * crt_intensity_levels;
            tables.repeats_row_above[static_cast<std::size_t>(y)] =
                std::equal(out, out + length, out - length) ? 1 : 0;
        }
    }
}

// Weighs picture columns for each output column in two passes, as fill_vertical does for rows. One
// weight serves all intensities here, because the softness of the edges does not depend on the
// light.
void fill_horizontal(CrtTables& tables) {
    const int width = tables.output.width;
    const int columns = tables.picture.width;
    const double step = static_cast<double>(columns) / width; // picture pixels per output pixel
    const double reach = Model::beam_softness;
    struct Weights {
        int first = 0;
        std::vector<double> columns;
    };
    std::vector<Weights> all(static_cast<std::size_t>(width));
    int taps = 1;
    for (int x = 0; x < width; ++x) {
        const double left = x * step;
        const double right = (x + 1) * step;
        // A column's light runs from column - reach to column + 1 + reach, which bounds the
        // columns that can touch this span; rounding outward may add some with no weight.
        const int first = std::max(0, static_cast<int>(std::floor(left - 1 - reach)));
        const int last = std::min(columns - 1, static_cast<int>(std::ceil(right + reach)));
        Weights& weights = all[static_cast<std::size_t>(x)];
        weights.first = -1;
        for (int column = first; column <= last; ++column) {
            const double weight = column_light(left - column, right - column);
            // Empty columns before the first lit one are skipped. Later ones are kept, as a
            // weight's place in the list tells its column, and only those at the end are dropped.
            if (weight <= 0 && weights.first < 0) continue;
            if (weights.first < 0) weights.first = column;
            weights.columns.push_back(weight);
        }
        while (!weights.columns.empty() && weights.columns.back() <= 0) weights.columns.pop_back();
        weights.first = std::max(weights.first, 0);
        taps = std::max(taps, static_cast<int>(weights.columns.size()));
    }
    // Whole groups of four, which SIMD takes at once; the weights added are 0.
    taps = std::min((taps + 3) / 4 * 4, columns);

    // In a picture with fewer columns than the rounded count this is the picture's width, which
    // need not be a multiple of four.
    tables.horizontal_taps = taps;
    tables.first_column.resize(static_cast<std::size_t>(width));
    tables.horizontal.assign(static_cast<std::size_t>(width) * taps, 0);
    for (int x = 0; x < width; ++x) {
        const Weights& weights = all[static_cast<std::size_t>(x)];
        const int start = window_start(weights.first, taps, columns);
        tables.first_column[static_cast<std::size_t>(x)] = static_cast<uint16_t>(start);
        for (std::size_t i = 0; i < weights.columns.size(); ++i) {
            const int tap = weights.first + static_cast<int>(i) - start;
            if (tap >= 0 && tap < taps)
                tables.horizontal[static_cast<std::size_t>(x) * taps + tap] =
                    fixed(weights.columns[i]);
        }
    }
}

CrtEncoding make_encoding() {
    CrtEncoding encoding;
    std::array<double, 256> decoded{};
    for (std::size_t i = 0; i < decoded.size(); ++i)
        decoded[i] = srgb_to_linear(static_cast<double>(i) / 255);
    const double depth = Model::mask_depth;
    for (int q = 0; q < crt_encoding_levels; ++q) {
        // Each level stands for a range of light values and is encoded by the middle of it. Were
        // the shift 4, level 2 would cover 32 to 47 and be taken as 40.
        const double light = std::min(
            1.0, ((q << crt_encoding_shift) + (1 << crt_encoding_shift) / 2.0) / crt_light_one);
        // The stripe of the channel's own colour takes the light its two neighbours give up,
        // less as the light nears full, where it has no more room: it reaches full light only
        // where the channel does, so that brighter stays brighter on every stripe.
        const double dim = depth * (1 - light);
        // One stripe at 1 + 2 * dim and two at 1 - dim add up to three times the light, so the
        // mask does not darken the picture. At a depth of 0.5 and a light of 0.5, dim is 0.25 and
        // the stripes get 0.75, 0.375 and 0.375, together 1.5.
        const double stripe = 255 * linear_to_srgb(light * (1 + 2 * dim));
        const double beside = 255 * linear_to_srgb(light * (1 - dim));
        // Both rounded the way that keeps the three stripes' light closest to the channel's.
        double best = 2;
        // The four roundings are compared by the light they decode to, not by their bytes. On a
        // tie the one tried first stays.
        for (const double on : {std::floor(stripe), std::ceil(stripe)}) {
            for (const double off : {std::floor(beside), std::ceil(beside)}) {
                const double miss =
                    std::abs(decoded[static_cast<std::size_t>(on)] +
                             2 * decoded[static_cast<std::size_t>(off)] - 3 * light);
                if (miss < best) {
                    best = miss;
                    encoding.on[static_cast<std::size_t>(q)] = static_cast<uint8_t>(on);
                    encoding.off[static_cast<std::size_t>(q)] = static_cast<uint8_t>(off);
                }
            }
        }
    }
    return encoding;
}

template <class Pixel> Pixel make_pixel(uint8_t red, uint8_t green, uint8_t blue) {
    if constexpr (std::is_same_v<Pixel, Rgb>) {
        return {red, green, blue};
    } else {
        // Red 1, green 2 and blue 3 give 0x010203; the top byte is 0.
        return uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
    }
}

// Each output pixel's light from its picture columns, masked and encoded, for output columns
// [x_begin, x_end).
template <class Pixel>
void row_across_plain(const CrtTables& tables, const uint16_t* light, uint8_t* out, int x_begin,
                      int x_end) {
    const CrtEncoding& encoding = crt_encoding();
    const int taps = tables.horizontal_taps;
    for (int x = x_begin; x < x_end; ++x) {
        const uint16_t* weights = tables.horizontal.data() + static_cast<std::ptrdiff_t>(x) * taps;
        const uint16_t* from = light + 4 * static_cast<std::ptrdiff_t>(
                                               tables.first_column[static_cast<std::size_t>(x)]);
        std::array<uint8_t, 3> channels{};
        for (int c = 0; c < 3; ++c) {
            uint32_t sum = 0;
            // Each product is cut to its upper half before it is added: two 16-bit values can
            // nearly fill 32 bits, so a sum of whole products could overflow.
            for (int k = 0; k < taps; ++k) sum += (uint32_t{from[4 * k + c]} * weights[k]) >> 16;
            // Capped first, as the rounded weights may add up to slightly more than one, and the
            // level has to stay within the encoding table.
            const auto level = static_cast<std::size_t>(std::min<uint32_t>(sum, crt_light_one) >>
                                                        crt_encoding_shift);
            // Output column 0 is a red stripe, 1 a green and 2 a blue. It goes by the column in
            // the whole row, not in the span, so that a span drawn alone fits what is beside it.
            const bool stripe = x % Model::mask_pitch == c;
            channels[static_cast<std::size_t>(c)] =
                stripe ? encoding.on[level] : encoding.off[level];
        }
        const Pixel pixel = make_pixel<Pixel>(channels[0], channels[1], channels[2]);
        std::memcpy(out + sizeof pixel * static_cast<std::size_t>(x), &pixel, sizeof pixel);
    }
}

// Output row y's light at picture columns [column_begin, column_end).
void row_down(const CrtTables& tables, int y, const IndexedPicture& picture, uint16_t* light,
              int column_begin, int column_end) {
    const int taps = tables.vertical_taps;
    const uint16_t* weights =
        tables.vertical.data() + static_cast<std::size_t>(y) * taps * crt_intensity_levels;
    const int first = tables.first_row[static_cast<std::size_t>(y)];
    const vga::Palette& palette = *picture.palette;
    // Tap by tap, so that the pixels of a row are independent of each other; adding with
    // saturation at each step gives min(sum, 65535), as the values are not negative.
    for (int k = 0; k < taps; ++k) {
        const uint8_t* indices =
            picture.indices.data() + static_cast<std::size_t>(first + k) * picture.width;
        const uint16_t* tap = weights + k * crt_intensity_levels;
        for (int x = column_begin; x < column_end; ++x) {
            const vga::PaletteEntry& colour = palette[indices[x]];
            uint16_t* out = light + 4 * static_cast<std::ptrdiff_t>(x);
            // The mask keeps the six bits of an intensity, so that the lookup stays within this
            // tap's part of the table.
            const std::array<uint16_t, 3> add{tap[colour.red & 63], tap[colour.green & 63],
                                              tap[colour.blue & 63]};
            for (std::size_t c = 0; c < 3; ++c) {
                // The first tap replaces what the buffer held from the row before, so the buffer
                // needs no clearing.
                const uint32_t sum = (k == 0 ? 0U : out[c]) + uint32_t{add[c]};
                out[c] = static_cast<uint16_t>(std::min<uint32_t>(sum, crt_light_one));
            }
            out[3] = 0;
        }
    }
}

template <class Pixel>
void row_across(const CrtTables& tables, const uint16_t* light, uint8_t* out, int x_begin,
                int x_end, vga::CodePath code_path) {
    // The fast version answers false where it did not draw, and the plain one then draws the whole
    // range.
    if (code_path == vga::CodePath::plain ||
        !crt_row_across_fast<Pixel>(tables, light, out, x_begin, x_end, code_path))
        row_across_plain<Pixel>(tables, light, out, x_begin, x_end);
}

// Output columns this far apart or nearer are drawn as one span: a span costs a setting up.
constexpr int span_gap = 32;
// A frame with at least this many output pixels to draw is drawn in bands of about as many.
constexpr int band_pixels = 200'000;
constexpr int most_bands = 4;

// The first index from `from` on, below `end`, whose bit is `set`; `end` if none.
int next_bit(const std::vector<uint64_t>& bits, int from, bool set, int end) {
    for (int at = from; at < end;) {
        // For a clear bit the word is inverted, so that both searches look for a set one. The
        // shift then drops the bits before `at`.
        const uint64_t word = bits[static_cast<std::size_t>(at / 64)] ^ (set ? 0 : ~uint64_t{0});
        const uint64_t ahead = word >> (at % 64);
        // Inverted, the unused bits after the last column look like hits, so the result is held to
        // `end`. In the word 0111, the first clear bit from 0 is found at 3.
        if (ahead != 0) return std::min(end, at + std::countr_zero(ahead));
        at = (at / 64 + 1) * 64;
    }
    return end;
}

template <class Pixel> std::size_t bytes_of(int pixels) {
    return sizeof(Pixel) * static_cast<std::size_t>(pixels);
}

} // namespace

double srgb_to_linear(double value) {
    // The sRGB curve: a straight piece near black, then a power. linear_to_srgb undoes it.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double linear_to_srgb(double light) {
    return light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
}

CrtTables crt_tables(Size output, Size picture) {
    CrtTables tables;
    tables.output = output;
    tables.picture = picture;
    // An empty size has no weights, and would otherwise be divided by.
    if (output.width <= 0 || output.height <= 0 || picture.width <= 0 || picture.height <= 0)
        return tables;
    fill_vertical(tables);
    fill_horizontal(tables);
    return tables;
}

const CrtEncoding& crt_encoding() {
    // Built by the first call and shared after that. The language makes this initialisation wait
    // for itself, so bands on several threads may ask at the same time.
    static const CrtEncoding encoding = make_encoding();
    return encoding;
}

const CrtTables& CrtPainter::tables(Size output, Size picture) {
    return model(output, picture).tables;
}

// This Model is the painter's set of tables for one pair of sizes, not the alias of CrtParameters
// used above.
const CrtPainter::Model& CrtPainter::model(Size output, Size picture) {
    // Several picture sizes are kept for one output size. A reference handed out ends at the
    // latest when another output size clears them.
    for (const Model& known : models_)
        if (known.tables.output == output && known.tables.picture == picture) return known;
    // A new output size makes the tables of the old one useless.
    if (!models_.empty() && models_.front().tables.output != output) models_.clear();
    Model& made = models_.emplace_back();
    made.tables = crt_tables(output, picture);
    made.wide = crt_wide_tables(made.tables);
    const CrtTables& tables = made.tables;
    const int taps = tables.horizontal_taps;
    made.reads_from.assign(static_cast<std::size_t>(picture.width), 0);
    made.reads_to.assign(static_cast<std::size_t>(picture.width), 0);
    // Going from right to left, the last write to reads_from is the leftmost reader, and the first
    // to reads_to is just past the rightmost; 0 marks one not yet set, which x + 1 is not. With 4
    // taps and windows starting at columns 0, 0, 1 and 1, column 0 is read by [0, 2) and column 1
    // by [0, 4).
    for (int x = output.width - 1; x >= 0; --x) {
        const int first = tables.first_column[static_cast<std::size_t>(x)];
        for (int column = first; column < std::min(first + taps, picture.width); ++column) {
            made.reads_from[static_cast<std::size_t>(column)] = static_cast<uint16_t>(x);
            if (made.reads_to[static_cast<std::size_t>(column)] == 0)
                made.reads_to[static_cast<std::size_t>(column)] = static_cast<uint16_t>(x + 1);
        }
    }
    // A column no output column reads gets an empty range where its neighbours' meet, so that
    // both stay in order.
    for (std::size_t column = 1; column < made.reads_to.size(); ++column) {
        if (made.reads_to[column] == 0) {
            // If the column before ends at 7, this one becomes [7, 7).
            made.reads_from[column] = made.reads_to[column - 1];
            made.reads_to[column] = made.reads_to[column - 1];
        }
    }
    return made;
}

// Gives each band a buffer of its own, so that bands drawn at the same time do not write over each
// other's light. Buffers are kept between frames, and the list of them does not shrink.
void CrtPainter::make_light(int bands, int picture_width) {
    if (light_.size() < static_cast<std::size_t>(bands))
        light_.resize(static_cast<std::size_t>(bands));
    // The SIMD paths' four values a column, or the wide row's planes.
    for (std::vector<uint16_t>& light : light_)
        light.resize(static_cast<std::size_t>(
            std::max(4 * picture_width, crt_wide_light_size(picture_width))));
}

void CrtPainter::take_colours(const IndexedPicture& picture) {
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        const vga::PaletteEntry& colour = (*picture.palette)[i];
        // One palette entry in one word: red in the lowest byte, then green, then blue, six bits
        // each. Equal words mean equal colours, which changed_spans relies on.
        levels_[i] = uint32_t{colour.red & 63U} | uint32_t{colour.green & 63U} << 8 |
                     uint32_t{colour.blue & 63U} << 16;
    }
    const std::size_t count =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    colours_.resize(crt_wide_colours_size(count));
    // Colours are kept rather than indices, so that a palette change counts as a change in just
    // the pixels that show it.
    for (std::size_t i = 0; i < count; ++i) colours_[i] = levels_[picture.indices[i]];
}

template <class Pixel>
void CrtPainter::draw_spans(const Model& model, const IndexedPicture& picture,
                            PixelArea<Pixel> target, std::span<const Span> spans,
                            std::vector<uint16_t>& light, vga::CodePath code_path) const {
    const CrtTables& tables = model.tables;
    for (const Span& span : spans) {
        uint8_t* line = target.bytes + span.row * target.pitch_bytes;
        // The copy needs the same span of the row above to be drawn already. It is: such a row has
        // the same first picture row, so it has the same spans, they come earlier in the list, and
        // a band does not begin at a row that copies.
        if (tables.repeats_row_above[static_cast<std::size_t>(span.row)] != 0) {
            std::memcpy(line + bytes_of<Pixel>(span.begin),
                        line - target.pitch_bytes + bytes_of<Pixel>(span.begin),
                        bytes_of<Pixel>(span.end - span.begin));
            continue;
        }
        const int column_begin = tables.first_column[static_cast<std::size_t>(span.begin)];
        // Light is needed only for the columns this span reads. If its first output column starts
        // at 25 and its last at 34, with 4 taps, those are columns 25 to 37.
        const int column_end =
            std::min(picture.width, tables.first_column[static_cast<std::size_t>(span.end - 1)] +
                                        tables.horizontal_taps);
        // True means that the wide path has drawn the span in one go; otherwise it is done in two
        // steps, down and then across.
        if (crt_row_wide<Pixel>(tables, model.wide, span.row, colours_.data(), light.data(), line,
                                column_begin, column_end, span.begin, span.end, code_path))
            continue;
        if (code_path == vga::CodePath::plain ||
            !crt_row_down_fast(tables, span.row, picture, levels_, light.data(), column_begin,
                               column_end, code_path))
            row_down(tables, span.row, picture, light.data(), column_begin, column_end);
        row_across<Pixel>(tables, light.data(), line, span.begin, span.end, code_path);
    }
}

void CrtPainter::every_span(int width, int height) {
    spans_.clear();
    for (int y = 0; y < height; ++y) spans_.push_back({y, 0, width});
}

void CrtPainter::changed_spans(const Model& model, int width, int height) {
    const CrtTables& tables = model.tables;
    // Each picture row's changed pixels as the output columns that read them, in runs from
    // left to right: the changed columns as bits, each run of them read by a run of output
    // columns.
    runs_.clear();
    // One entry more than there are rows, so that the runs of a row, the last included, end where
    // the next entry begins.
    run_starts_.assign(static_cast<std::size_t>(height) + 1, 0);
    // Rounded up: 320 columns take 5 words and 321 take 6.
    const int words = (width + 63) / 64;
    changed_columns_.resize(static_cast<std::size_t>(words));
    for (int row = 0; row < height; ++row) {
        const std::size_t row_start = runs_.size();
        run_starts_[static_cast<std::size_t>(row)] = row_start;
        const uint32_t* now = colours_.data() + static_cast<std::size_t>(row) * width;
        const uint32_t* before = colours_before_.data() + static_cast<std::size_t>(row) * width;
        for (int word = 0; word < words; ++word) {
            uint64_t bits = 0;
            const int from = 64 * word;
            for (int i = 0; i < std::min(64, width - from); ++i)
                bits |= uint64_t{now[from + i] != before[from + i]} << i;
            changed_columns_[static_cast<std::size_t>(word)] = bits;
        }
        for (int column = next_bit(changed_columns_, 0, true, width); column < width;) {
            const int end = next_bit(changed_columns_, column, false, width);
            // The first changed column has the leftmost reader and the last one the rightmost,
            // because both tables rise from left to right; the columns between need no look.
            const int begin_x = model.reads_from[static_cast<std::size_t>(column)];
            const int end_x = model.reads_to[static_cast<std::size_t>(end - 1)];
            column = next_bit(changed_columns_, end, true, width);
            // Columns that no output column reads change nothing on the screen.
            if (begin_x >= end_x) continue;
            // With a gap of 32, [0, 40) and [70, 90) become [0, 90), while one that begins at 73
            // stays apart. The size is compared so that a run is not joined to one of the picture
            // row above.
            if (runs_.size() > row_start && begin_x <= runs_.back().end + span_gap) {
                runs_.back().end = std::max(runs_.back().end, end_x);
            } else {
                runs_.push_back({row, begin_x, end_x});
            }
        }
    }
    run_starts_[static_cast<std::size_t>(height)] = runs_.size();

    // An output row reads the picture rows from its first on, so the rows that share a first
    // row share their spans.
    spans_.clear();
    std::vector<Span> shared;
    int shared_first = -1;
    for (int y = 0; y < tables.output.height; ++y) {
        const int first = tables.first_row[static_cast<std::size_t>(y)];
        // Output rows with the same start follow one another, so the merged list is made once and
        // used for each of them.
        if (first != shared_first) {
            shared_first = first;
            const int last = std::min(height, first + tables.vertical_taps);
            // The runs lie in order of picture row, so those of all the rows in the window are one
            // stretch.
            shared.assign(runs_.begin() + static_cast<std::ptrdiff_t>(
                                              run_starts_[static_cast<std::size_t>(first)]),
                          runs_.begin() + static_cast<std::ptrdiff_t>(
                                              run_starts_[static_cast<std::size_t>(last)]));
            // The rows' runs overlap and interleave. In order of their beginnings, one pass that
            // compares with the last kept span is enough to join them.
            std::sort(shared.begin(), shared.end(),
                      [](const Span& a, const Span& b) { return a.begin < b.begin; });
            // Merged in place: at most one span is kept for each one read, so writing does not
            // overtake reading.
            std::size_t kept = 0;
            for (const Span& run : shared) {
                if (kept > 0 && run.begin <= shared[kept - 1].end + span_gap) {
                    shared[kept - 1].end = std::max(shared[kept - 1].end, run.end);
                } else {
                    shared[kept++] = run;
                }
            }
            shared.resize(kept);
        }
        for (const Span& span : shared) spans_.push_back({y, span.begin, span.end});
    }
}

template <class Pixel>
void CrtPainter::draw(const IndexedPicture& picture, PixelArea<Pixel> target,
                      vga::CodePath code_path) {
    // The frame drawn here is not remembered, so the next draw_changes has nothing to compare with
    // and draws everything.
    held_ = false;
    if (target.width <= 0 || target.height <= 0 || picture.width <= 0 || picture.height <= 0)
        return;
    const Model& sized = model({target.width, target.height}, {picture.width, picture.height});
    take_colours(picture);
    every_span(target.width, target.height);
    make_light(1, picture.width);
    draw_spans(sized, picture, target, spans_, light_.front(), code_path);
}

Rect CrtPainter::draw_changes(const IndexedPicture& picture, PixelArea<uint32_t> target, bool kept,
                              vga::CodePath code_path, const RunBands& run_bands) {
    if (target.width <= 0 || target.height <= 0 || picture.width <= 0 || picture.height <= 0) {
        held_ = false;
        return {};
    }
    const Size output{target.width, target.height};
    const Size size{picture.width, picture.height};
    const Model& sized = model(output, size);
    take_colours(picture);
    // Leaving parts undrawn needs a target that still holds the last frame, the colours that frame
    // was made from, and both sizes unchanged. Without one of these every row is drawn.
    if (kept && held_ && size == picture_before_ && output == output_before_)
        changed_spans(sized, picture.width, picture.height);
    else
        every_span(target.width, target.height);

    int pixels = 0;
    for (const Span& span : spans_) pixels += span.end - span.begin;
    // Bands of whole rows, each beginning at a row that copies none above it.
    std::vector<std::size_t> band_starts{0};
    // 500,000 pixels give 2 bands, 100,000 give 1, and two million are held to 4.
    const int bands = run_bands ? std::clamp(pixels / band_pixels, 1, most_bands) : 1;
    for (std::size_t i = 0, drawn_pixels = 0; i < spans_.size(); ++i) {
        const int row = spans_[i].row;
        const bool row_starts = i == 0 || spans_[i - 1].row != row;
        // A band begins once the earlier ones have their part: of 800,000 pixels in 4 bands, the
        // second starts at the first fitting row after 200,000. Rows that copy the one above may
        // delay that, and then there can be fewer bands than planned.
        if (row_starts && sized.tables.repeats_row_above[static_cast<std::size_t>(row)] == 0 &&
            drawn_pixels * static_cast<std::size_t>(bands) >=
                band_starts.size() * static_cast<std::size_t>(pixels) &&
            static_cast<int>(band_starts.size()) < bands)
            band_starts.push_back(i);
        drawn_pixels += static_cast<std::size_t>(spans_[i].end - spans_[i].begin);
    }
    // The end of the last band. With no spans at all this makes one empty band, which draws
    // nothing.
    band_starts.push_back(spans_.size());
    const int band_count = static_cast<int>(band_starts.size()) - 1;
    make_light(band_count, picture.width);
    // Bands share the tables and colours, which drawing only reads; each writes its own rows and
    // its own light buffer.
    const auto draw_band = [&](int band) {
        const auto from = band_starts[static_cast<std::size_t>(band)];
        const auto to = band_starts[static_cast<std::size_t>(band) + 1];
        draw_spans(sized, picture, target, std::span<const Span>(spans_).subspan(from, to - from),
                   light_[static_cast<std::size_t>(band)], code_path);
    };
    // The bands use local variables by reference, so run_bands has to return only after all of
    // them have ended.
    if (band_count > 1)
        run_bands(band_count, draw_band);
    else
        draw_band(0);

    // Swapped after the drawing, which reads colours_. The older buffer becomes the one that
    // take_colours fills next.
    colours_before_.swap(colours_);
    picture_before_ = size;
    output_before_ = output;
    held_ = true;
    // Nothing changed, so the area to show is empty.
    if (spans_.empty()) return {};
    int left = target.width;
    int right = 0;
    // The list is in order of rows, so only the sides need a search. Spans [40, 80) in row 10 and
    // [20, 60) in row 12 give left 20, top 10, width 60 and height 3.
    for (const Span& span : spans_) {
        left = std::min(left, span.begin);
        right = std::max(right, span.end);
    }
    return {left, spans_.front().row, right - left, spans_.back().row + 1 - spans_.front().row};
}

// The template's body is in this file alone, so the two pixel types that callers can use are made
// here.
template void CrtPainter::draw(const IndexedPicture&, PixelArea<Rgb>, vga::CodePath);
template void CrtPainter::draw(const IndexedPicture&, PixelArea<uint32_t>, vga::CodePath);

} // namespace player
