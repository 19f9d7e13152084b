#pragma once

#include "display/code_path.h"
#include "player/picture/layout.h"
#include "player/picture/picture.h"
#include "player/picture/scale.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace player {

// The picture as a VGA monitor showed it: a deterministic function from (picture, palette,
// output size) to RGB, with every parameter here.
//
// - The card sends 400 scan lines in both modes: mode 13h draws each of its 200 rows twice
//   (double scan), mode 03h has 400 rows. Scan line s is centred at s + 0.5 line pitches from
//   the top, moved by less than an output line so that the first falls on the middle of one.
// - Each pixel of a scan line is a spot of light: across, its pixel's width softened by a
//   raised cosine; down, a raised cosine whose half-width grows with the pixel's light, as a
//   real beam blooms. Spots add up in linear light (sRGB decoded, added, encoded again); every
//   output pixel holds the average light over its own area.
// - Output lines fewer than two a scan line cannot show scan lines: then each scan line's light
//   fills its pitch evenly. The softness across and the mask remain.
// - An aperture grille: columns of red, green and blue phosphor, one output pixel each. Its
//   depth gives way where a channel is too bright for it, so that no light is clipped: the
//   stripe takes what the two beside it give up.
// - Light kept: every spot holds its pixel's light, so a flat field keeps its average.
struct CrtParameters {
    // Scan lines the VGA sends in both modes, and the output lines it takes to show them.
    static constexpr int scan_lines = 400;
    static constexpr int least_lines = 2 * scan_lines;
    // Half-width of the beam's profile down the screen, in line pitches, for a black pixel and
    // a pixel at full light; between the two it grows linearly with the light. At 0.5 the
    // profiles of neighbouring lines just touch (dark gaps between them); at 1 they would fill
    // the pitch evenly, so 0.9 leaves faint lines even on white.
    static constexpr double beam_radius_dark = 0.5;
    static constexpr double beam_radius_bright = 0.9;
    // Half-width of the raised cosine that softens a pixel's edges across, in picture pixels:
    // at 0.5 a pixel's light reaches the middle of its neighbours and its own middle keeps its
    // colour, so edges are soft and nothing smears further.
    static constexpr double beam_softness = 0.5;
    // The aperture grille: a stripe's light at most 1 + 2 x depth times the channel's, its two
    // neighbours' at least 1 - depth times, one output pixel per stripe.
    static constexpr double mask_depth = 0.4;
    static constexpr int mask_pitch = 3;
};

// Fixed point: linear light and weights in 16 bits, 65535 standing for 1.
constexpr int crt_light_one = 65535;
// Levels of the table that masks and encodes linear light: its top 14 bits.
constexpr int crt_encoding_shift = 2;
constexpr int crt_encoding_levels = (crt_light_one + 1) >> crt_encoding_shift;
constexpr int crt_intensity_levels = 64; // of a DAC channel

// What the model works out once for an output size and a picture size. Every output row takes
// light from `vertical_taps` picture rows from its first row on, every output column from
// `horizontal_taps` picture columns from its first column on; weights that would reach outside
// the picture are 0. The GPU paths read the same tables as textures.
struct CrtTables {
    Size output;
    Size picture;
    int vertical_taps = 0;
    std::vector<uint16_t> first_row; // per output row
    // Per output row, tap and 6-bit intensity: that row's linear light from that picture row.
    std::vector<uint16_t> vertical;
    // Per output row: whether its weights and rows are those of the row above, so that it is
    // a copy of it.
    std::vector<uint8_t> repeats_row_above;
    int horizontal_taps = 0;
    std::vector<uint16_t> first_column; // per output column
    std::vector<uint16_t> horizontal;   // per output column and tap: its weight
};

CrtTables crt_tables(Size output, Size picture);

// What the AVX-512 row works out once from the tables (crt_wide_tables): each tap's weights by
// output column, and whether every 32 neighbouring output columns read within 32 picture
// columns, so that one register holds what they read.
struct CrtWideTables {
    std::vector<uint16_t> weights_by_tap;
    bool fits = false;
};

// Linear light of a channel, masked and encoded as 8 bits: for the phosphor stripe of that
// channel (on) and for the stripes beside it (off), by the light's top 14 bits.
struct CrtEncoding {
    std::array<uint8_t, crt_encoding_levels> on{};
    std::array<uint8_t, crt_encoding_levels> off{};
};
const CrtEncoding& crt_encoding();

// The sRGB transfer: an 8-bit value as linear light from 0 to 1, and back.
double srgb_to_linear(double value);
double linear_to_srgb(double light);

// Draws pictures through the model into areas of one size, keeping the tables of the picture
// sizes it has seen (graphics and the text screen).
class CrtPainter {
  public:
    // Runs draw_band(0) to draw_band(count - 1), each once, in any order and on any threads,
    // and returns once all have: a frame that needs much drawing is drawn in bands side by side.
    // draw_band allocates nothing and throws nothing.
    using RunBands = std::function<void(int count, const std::function<void(int band)>& draw_band)>;

    // Pixel is Rgb or uint32_t (0x00RRGGBB). Every code path writes the same bytes: plain is
    // the loop that reads like the model, the others add SIMD where the processor has it.
    template <class Pixel>
    void draw(const IndexedPicture& picture, PixelArea<Pixel> target,
              vga::CodePath code_path = vga::fastest_code_path());

    // The same picture as draw() into `target`, which holds what this painter last drew where
    // `kept`: then only the output rows, and the parts of them, that read a picture pixel whose
    // colour changed are written. Returns the part of `target` written, empty if none.
    Rect draw_changes(const IndexedPicture& picture, PixelArea<uint32_t> target, bool kept,
                      vga::CodePath code_path = vga::fastest_code_path(),
                      const RunBands& run_bands = {});
    // Something else was drawn where this painter drew last.
    void forget() { held_ = false; }

    const CrtTables& tables(Size output, Size picture);

  private:
    // The tables of one output and picture size, and what the fast paths and the drawing of
    // changes work out from them.
    struct Model {
        CrtTables tables;
        CrtWideTables wide;
        // Per picture column: the output columns that read it, [reads_from, reads_to).
        std::vector<uint16_t> reads_from;
        std::vector<uint16_t> reads_to;
    };
    // Output columns [begin, end) of one output row.
    struct Span {
        int row = 0;
        int begin = 0;
        int end = 0;
    };

    const Model& model(Size output, Size picture);
    // Light buffers for `bands` bands side by side, made before they start.
    void make_light(int bands, int picture_width);
    // Each picture pixel's intensities, red in the low byte, into colours_.
    void take_colours(const IndexedPicture& picture);
    template <class Pixel>
    void draw_spans(const Model& model, const IndexedPicture& picture, PixelArea<Pixel> target,
                    std::span<const Span> spans, std::vector<uint16_t>& light,
                    vga::CodePath code_path) const;
    // Into spans_: every output row whole, or the spans of output rows that read a picture
    // pixel whose colour differs from before.
    void every_span(int width, int height);
    void changed_spans(const Model& model, int width, int height);

    std::vector<Model> models_;
    std::array<uint32_t, 256> levels_{};
    std::vector<uint32_t> colours_;
    std::vector<uint32_t> colours_before_;
    Size picture_before_;
    Size output_before_;
    bool held_ = false;
    std::vector<Span> spans_;
    // changed_spans' picture rows' runs, and where each row's begin.
    std::vector<Span> runs_;
    std::vector<std::size_t> run_starts_;
    std::vector<uint64_t> changed_columns_; // of one picture row
    // One output row's light at picture columns, per band.
    std::vector<std::vector<uint16_t>> light_;
};

} // namespace player
