#include "player/picture/crt.h"

#include "player/picture/crt_fast.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace player {

namespace {

using Model = CrtParameters;

// The share of a raised cosine of half-width `radius` (its integral 1) that lies left of `t`,
// measured from its middle.
double raised_cosine_share(double t, double radius) {
    if (t <= -radius) return 0;
    if (t >= radius) return 1;
    return (t + radius + radius / std::numbers::pi * std::sin(std::numbers::pi * t / radius)) /
           (2 * radius);
}

// The integral of raised_cosine_share from far left to `t`.
double raised_cosine_share_integral(double t, double radius) {
    if (t <= -radius) return 0;
    if (t >= radius) return t;
    const double pi = std::numbers::pi;
    return ((t + radius) * (t + radius) / 2 -
            radius * radius / (pi * pi) * (std::cos(pi * t / radius) + 1)) /
           (2 * radius);
}

// The share of a scan line's light left of `t` pitches from its middle, for a pixel of linear
// light `light`: its beam, or where scan lines cannot be shown the pitch filled evenly.
double scan_line_share(double t, double light, bool scan_lines_shown) {
    if (!scan_lines_shown) return std::clamp(t + 0.5, 0.0, 1.0);
    const double radius =
        Model::beam_radius_dark + (Model::beam_radius_bright - Model::beam_radius_dark) * light;
    return raised_cosine_share(t, radius);
}

// The light of a picture pixel's column across, one pixel wide and softened at its edges, over
// [t0, t1) in pixels from its left edge, as the average over that span.
double column_light(double t0, double t1) {
    const double r = Model::beam_softness;
    const auto span = [r](double t) {
        return raised_cosine_share_integral(t, r) - raised_cosine_share_integral(t - 1, r);
    };
    return (span(t1) - span(t0)) / (t1 - t0);
}

double intensity_light(int intensity) {
    return srgb_to_linear(vga::to_8_bit(static_cast<uint8_t>(intensity)) / 255.0);
}

uint16_t fixed(double value) {
    return static_cast<uint16_t>(std::lround(std::clamp(value, 0.0, 1.0) * crt_light_one));
}

// A window of `taps` from the first index with a weight, kept within [0, count).
int window_start(int first_used, int taps, int count) {
    return std::max(0, std::min(first_used, count - taps));
}

void fill_vertical(CrtTables& tables) {
    const int height = tables.output.height;
    const int rows = tables.picture.height;
    const bool shown = height >= Model::least_lines;
    const double pitch = static_cast<double>(Model::scan_lines) / height; // per output row
    // The first scan line's middle moved onto the middle of an output row, so that at two
    // rows a line one is bright and one dark rather than both alike.
    const double first_middle = 0.5 / pitch;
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
        const double top = (y - shift) * pitch;
        const double bottom = (y + 1 - shift) * pitch;
        // Scan lines reach at most one pitch from their middles.
        const int first_line = std::max(0, static_cast<int>(std::floor(top - 1.5)));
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
                share[level] = (scan_line_share(bottom - middle, light[level], shown) -
                                scan_line_share(top - middle, light[level], shown)) /
                               pitch;
                any = any || share[level] > 0;
            }
            if (!any) continue;
            if (first_row < 0) first_row = row;
            const auto index = static_cast<std::size_t>(row - first_row);
            if (weights.rows.size() <= index) weights.rows.resize(index + 1);
            for (std::size_t level = 0; level < share.size(); ++level)
                weights.rows[index][level] += share[level];
        }
        weights.first = std::max(first_row, 0);
        taps = std::max(taps, static_cast<int>(weights.rows.size()));
    }
    taps = std::min(taps, rows);

    tables.vertical_taps = taps;
    tables.first_row.resize(static_cast<std::size_t>(height));
    tables.vertical.assign(static_cast<std::size_t>(height) * taps * crt_intensity_levels, 0);
    tables.repeats_row_above.assign(static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const Weights& weights = all[static_cast<std::size_t>(y)];
        const int start = window_start(weights.first, taps, rows);
        tables.first_row[static_cast<std::size_t>(y)] = static_cast<uint16_t>(start);
        uint16_t* out =
            tables.vertical.data() + static_cast<std::size_t>(y) * taps * crt_intensity_levels;
        for (std::size_t i = 0; i < weights.rows.size(); ++i) {
            const int tap = weights.first + static_cast<int>(i) - start;
            if (tap < 0 || tap >= taps) continue;
            for (int v = 0; v < crt_intensity_levels; ++v) {
                const auto level = static_cast<std::size_t>(v);
                out[tap * crt_intensity_levels + v] = fixed(light[level] * weights.rows[i][level]);
            }
        }
        if (y > 0 && tables.first_row[static_cast<std::size_t>(y - 1)] == start) {
            const std::size_t length = static_cast<std::size_t>(taps) * crt_intensity_levels;
            tables.repeats_row_above[static_cast<std::size_t>(y)] =
                std::equal(out, out + length, out - length) ? 1 : 0;
        }
    }
}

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
        const int first = std::max(0, static_cast<int>(std::floor(left - 1 - reach)));
        const int last = std::min(columns - 1, static_cast<int>(std::ceil(right + reach)));
        Weights& weights = all[static_cast<std::size_t>(x)];
        weights.first = -1;
        for (int column = first; column <= last; ++column) {
            const double weight = column_light(left - column, right - column);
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
        const double light = std::min(
            1.0, ((q << crt_encoding_shift) + (1 << crt_encoding_shift) / 2.0) / crt_light_one);
        // The stripe of the channel's own colour takes the light its two neighbours give up,
        // less as the light nears full, where it has no more room: it reaches full light only
        // where the channel does, so that brighter stays brighter on every stripe.
        const double dim = depth * (1 - light);
        const double stripe = 255 * linear_to_srgb(light * (1 + 2 * dim));
        const double beside = 255 * linear_to_srgb(light * (1 - dim));
        // Both rounded the way that keeps the three stripes' light closest to the channel's.
        double best = 2;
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
        return uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
    }
}

// Each output pixel's light from its picture columns, masked and encoded.
template <class Pixel>
void row_across_plain(const CrtTables& tables, const uint16_t* light, uint8_t* out) {
    const CrtEncoding& encoding = crt_encoding();
    const int taps = tables.horizontal_taps;
    for (int x = 0; x < tables.output.width; ++x) {
        const uint16_t* weights = tables.horizontal.data() + static_cast<std::ptrdiff_t>(x) * taps;
        const uint16_t* from = light + 4 * static_cast<std::ptrdiff_t>(
                                               tables.first_column[static_cast<std::size_t>(x)]);
        std::array<uint8_t, 3> channels{};
        for (int c = 0; c < 3; ++c) {
            uint32_t sum = 0;
            for (int k = 0; k < taps; ++k) sum += (uint32_t{from[4 * k + c]} * weights[k]) >> 16;
            const auto level = static_cast<std::size_t>(std::min<uint32_t>(sum, crt_light_one) >>
                                                        crt_encoding_shift);
            const bool stripe = x % Model::mask_pitch == c;
            channels[static_cast<std::size_t>(c)] =
                stripe ? encoding.on[level] : encoding.off[level];
        }
        const Pixel pixel = make_pixel<Pixel>(channels[0], channels[1], channels[2]);
        std::memcpy(out + sizeof pixel * static_cast<std::size_t>(x), &pixel, sizeof pixel);
    }
}

void row_down(const CrtTables& tables, int y, const IndexedPicture& picture, uint16_t* light) {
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
        for (int x = 0; x < picture.width; ++x) {
            const vga::PaletteEntry& colour = palette[indices[x]];
            uint16_t* out = light + 4 * static_cast<std::ptrdiff_t>(x);
            const std::array<uint16_t, 3> add{tap[colour.red & 63], tap[colour.green & 63],
                                              tap[colour.blue & 63]};
            for (std::size_t c = 0; c < 3; ++c) {
                const uint32_t sum = (k == 0 ? 0U : out[c]) + uint32_t{add[c]};
                out[c] = static_cast<uint16_t>(std::min<uint32_t>(sum, crt_light_one));
            }
            out[3] = 0;
        }
    }
}

template <class Pixel>
void row_across(const CrtTables& tables, const uint16_t* light, uint8_t* out,
                vga::CodePath code_path) {
    if (code_path == vga::CodePath::plain ||
        !crt_row_across_fast<Pixel>(tables, light, out, code_path))
        row_across_plain<Pixel>(tables, light, out);
}

} // namespace

double srgb_to_linear(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double linear_to_srgb(double light) {
    return light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
}

CrtTables crt_tables(Size output, Size picture) {
    CrtTables tables;
    tables.output = output;
    tables.picture = picture;
    if (output.width <= 0 || output.height <= 0 || picture.width <= 0 || picture.height <= 0)
        return tables;
    fill_vertical(tables);
    fill_horizontal(tables);
    return tables;
}

const CrtEncoding& crt_encoding() {
    static const CrtEncoding encoding = make_encoding();
    return encoding;
}

const CrtTables& CrtPainter::tables(Size output, Size picture) {
    for (const CrtTables& known : tables_)
        if (known.output == output && known.picture == picture) return known;
    // A new output size makes the tables of the old one useless.
    if (!tables_.empty() && tables_.front().output != output) tables_.clear();
    tables_.push_back(crt_tables(output, picture));
    return tables_.back();
}

template <class Pixel>
void CrtPainter::draw(const IndexedPicture& picture, PixelArea<Pixel> target,
                      vga::CodePath code_path) {
    if (target.width <= 0 || target.height <= 0 || picture.width <= 0 || picture.height <= 0)
        return;
    const CrtTables& model = tables({target.width, target.height}, {picture.width, picture.height});
    light_.resize(4 * static_cast<std::size_t>(picture.width));
    std::array<uint32_t, 256> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const vga::PaletteEntry& colour = (*picture.palette)[i];
        levels[i] = uint32_t{colour.red & 63U} | uint32_t{colour.green & 63U} << 8 |
                    uint32_t{colour.blue & 63U} << 16;
    }
    const std::size_t row_bytes = sizeof(Pixel) * static_cast<std::size_t>(target.width);
    for (int y = 0; y < target.height; ++y) {
        uint8_t* line = target.bytes + y * target.pitch_bytes;
        if (model.repeats_row_above[static_cast<std::size_t>(y)] != 0) {
            std::memcpy(line, line - target.pitch_bytes, row_bytes);
            continue;
        }
        if (code_path == vga::CodePath::plain ||
            !crt_row_down_fast(model, y, picture, levels, light_.data(), code_path))
            row_down(model, y, picture, light_.data());
        row_across<Pixel>(model, light_.data(), line, code_path);
    }
}

template void CrtPainter::draw(const IndexedPicture&, PixelArea<Rgb>, vga::CodePath);
template void CrtPainter::draw(const IndexedPicture&, PixelArea<uint32_t>, vga::CodePath);

} // namespace player
