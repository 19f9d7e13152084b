/*
 * Works out one output row of the CRT picture in two steps: light is summed down from a few
 * picture rows, then across from four picture columns, and the sum picks a byte from the lit or
 * unlit encoding table by phosphor stripe. The SSE2 path splits these into two calls that share
 * `light`, with a pixel's channels side by side. The AVX-512 path does both in one call and keeps
 * one plane per channel, so the two layouts of `light` cannot be mixed. It also needs the tables
 * that crt_wide_tables derives from the same CrtTables beforehand. The row functions test code
 * path and taps before they touch any output, so a false return leaves the row to the caller.
 */
#include "player/picture/crt_fast.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace player {

namespace {

constexpr int wide_lanes = 32; // 16-bit values in a register

// The spare register at the end of a plane lets wide_down store and wide_across load whole
// registers from any picture column. With 320 columns the stride is 352, and a register at column
// 319 ends at 350, short of the next plane.
int plane_stride(int picture_width) {
    return picture_width + wide_lanes;
}

#if defined(__x86_64__)

// Taps across that wide_across is written for; crt_wide_tables turns down tables with another
// count.
constexpr int wide_taps = 4;

// AVX2 code paths run the SSE2 rows too, as there is no separate AVX2 row here.
bool simd(vga::CodePath code_path) {
    return code_path == vga::CodePath::sse2 || vga::has_avx2(code_path);
}

// One tap's light down for a pixel of packed intensities, as four 16-bit lanes.
[[gnu::always_inline]] inline __m128i tap_light(const uint16_t* tap, uint32_t levels) {
    // An intensity has to be below crt_intensity_levels, or the look-up runs on into the next
    // tap's weights. Levels 0x030201 give tap[1], tap[2], tap[3] and 0 in the top lane.
    const uint64_t packed = uint64_t{tap[levels & 0xFF]} |
                            uint64_t{tap[(levels >> 8) & 0xFF]} << 16 |
                            uint64_t{tap[(levels >> 16) & 0xFF]} << 32;
    return _mm_cvtsi64_si128(static_cast<int64_t>(packed));
}

// Adding with saturation gives the plain loop's min(sum, 65535): no value is negative, so
// once a partial sum saturates the whole one is at least 65535 too.
template <int taps>
void row_down_sse2(const uint16_t* weights, const uint8_t* rows, int width,
                   const std::array<uint32_t, 256>& levels, uint16_t* light, int column_begin,
                   int column_end) {
    for (int x = column_begin; x < column_end; ++x) {
        __m128i sum = tap_light(weights, levels[rows[x]]);
        // Tap k reads the same column k picture rows further down, with its own block of weights.
        for (int k = 1; k < taps; ++k)
            sum = _mm_adds_epu16(
                sum, tap_light(weights + k * crt_intensity_levels, levels[rows[k * width + x]]));
        // `light` is indexed by the picture column itself, not from column_begin, so calls for
        // separate parts of a row fill separate places in one buffer.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(light + 4 * static_cast<std::ptrdiff_t>(x)),
                         sum);
    }
}

// Two output pixels' light across from four taps each: each product (light x weight) >> 16 as
// the plain loop takes it, added with saturation. Red, green, blue, 0 of the first pixel in
// the low half.
[[gnu::always_inline]] inline __m128i pair_across(const uint16_t* light, const uint16_t* weights,
                                                  const uint16_t* first) {
    // One load covers two neighbouring columns of four values, so a pixel reads the columns from
    // first to first + 3, and `light` has to hold them.
    const auto taps = [light](int column, int tap) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(
            light + 4 * (static_cast<std::ptrdiff_t>(column) + tap)));
    };
    const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
    // Doubling the weights twice spreads one over the four channels of its column: w0 w1 w2 w3
    // becomes w0 w0 w1 w1 and so on here, then four of w0 and four of w1 below.
    const __m128i first_pairs = _mm_unpacklo_epi16(both, both);
    const __m128i second_pairs = _mm_unpackhi_epi16(both, both);
    // The high half of a product is light x weight / 65536 rounded down: light 40000 with weight
    // 32768 gives 20000. Taps 0 and 2 end up summed in the low half, taps 1 and 3 in the high
    // half.
    const __m128i first_sum = _mm_adds_epu16(
        _mm_mulhi_epu16(taps(first[0], 0), _mm_unpacklo_epi32(first_pairs, first_pairs)),
        _mm_mulhi_epu16(taps(first[0], 2), _mm_unpackhi_epi32(first_pairs, first_pairs)));
    const __m128i second_sum = _mm_adds_epu16(
        _mm_mulhi_epu16(taps(first[1], 0), _mm_unpacklo_epi32(second_pairs, second_pairs)),
        _mm_mulhi_epu16(taps(first[1], 2), _mm_unpackhi_epi32(second_pairs, second_pairs)));
    // Regrouping the halves lets one addition finish both pixels. The taps are added in another
    // order than one by one, which saturation allows because no term is negative.
    return _mm_adds_epu16(_mm_unpacklo_epi64(first_sum, second_sum),
                          _mm_unpackhi_epi64(first_sum, second_sum));
}

// Moves `out` past the pixel it wrote, so the callers have to write pixels strictly from left to
// right.
template <class Pixel> void write_pixel(uint8_t*& out, uint8_t red, uint8_t green, uint8_t blue) {
    if constexpr (std::is_same_v<Pixel, Rgb>) {
        out[0] = red;
        out[1] = green;
        out[2] = blue;
        out += 3;
    } else {
        // Red 0x12, green 0x34 and blue 0x56 become 0x00123456. The copy through memcpy makes no
        // demand on the alignment of `out`.
        const uint32_t pixel = uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
        std::memcpy(out, &pixel, sizeof pixel);
        out += sizeof pixel;
    }
}

// The lane comes back zero-extended, so it can index a table directly; its number has to be a
// compile-time constant for the instruction.
template <int lane> std::size_t lane_value(__m128i values) {
    return static_cast<std::size_t>(_mm_extract_epi16(values, lane));
}

// The pixel in lanes `lane` to `lane` + 2, its phosphor stripe `stripe` (0 red, 1 green, 2 blue).
template <class Pixel, int lane, int stripe>
void encode_pixel(const CrtEncoding& encoding, __m128i levels, uint8_t*& out) {
    // One channel, the stripe's own, goes through the `on` table and the other two through `off`.
    write_pixel<Pixel>(out, (stripe == 0 ? encoding.on : encoding.off)[lane_value<lane>(levels)],
                       (stripe == 1 ? encoding.on : encoding.off)[lane_value<lane + 1>(levels)],
                       (stripe == 2 ? encoding.on : encoding.off)[lane_value<lane + 2>(levels)]);
}

// `stripe` is that of the first pixel; the second has the next one, wrapping from blue (2) to red
// (0).
template <class Pixel, int stripe>
void encode_pair(const CrtEncoding& encoding, __m128i sum, uint8_t*& out) {
    const __m128i levels = _mm_srli_epi16(sum, crt_encoding_shift);
    encode_pixel<Pixel, 0, stripe>(encoding, levels, out);
    encode_pixel<Pixel, 4, (stripe + 1) % 3>(encoding, levels, out);
}

// The pixel at x alone, through the pair's first half.
template <class Pixel>
void encode_one(const CrtEncoding& encoding, const uint16_t* weights, const uint16_t* first,
                const uint16_t* light, int x, uint8_t*& out) {
    // pair_across loads eight weights, so the four of this pixel are padded with zeros, and the
    // unused second half comes out as 0.
    const std::array<uint16_t, 8> weights_of_one{weights[4 * x], weights[4 * x + 1],
                                                 weights[4 * x + 2], weights[4 * x + 3]};
    // Repeating the column keeps the second half's loads on light that the first half reads
    // anyway.
    const std::array<uint16_t, 2> first_of_one{first[x], first[x]};
    const __m128i levels = _mm_srli_epi16(
        pair_across(light, weights_of_one.data(), first_of_one.data()), crt_encoding_shift);
    // The stripe is a template argument of encode_pixel, so the run-time remainder has to be
    // turned into a constant here.
    switch (x % 3) {
    case 0:
        encode_pixel<Pixel, 0, 0>(encoding, levels, out);
        break;
    case 1:
        encode_pixel<Pixel, 0, 1>(encoding, levels, out);
        break;
    default:
        encode_pixel<Pixel, 0, 2>(encoding, levels, out);
        break;
    }
}

template <class Pixel>
void row_across_sse2(const CrtTables& tables, const uint16_t* light, uint8_t* out, int x_begin,
                     int x_end) {
    // The switch in encode_one and the fixed stripes of the six-pixel loop hold only for a mask
    // that repeats every three pixels.
    static_assert(CrtParameters::mask_pitch == 3);
    const CrtEncoding& encoding = crt_encoding();
    const uint16_t* weights = tables.horizontal.data();
    const uint16_t* first = tables.first_column.data();
    // `out` comes in pointing at output column 0, while `weights` and `first` stay indexed by x
    // itself.
    out += sizeof(Pixel) * static_cast<std::size_t>(x_begin);
    int x = x_begin;
    // One at a time up to a red stripe, then six pixels, two stripes of each colour, at a time.
    for (; x < x_end && x % 3 != 0; ++x) encode_one<Pixel>(encoding, weights, first, light, x, out);
    // For columns 4 to 19, pixels 4 and 5 go singly, the blocks start at 6 and 12, and 18 and 19
    // are left for the last loop.
    for (; x + 6 <= x_end; x += 6) {
        // Pairs starting at x, x + 2 and x + 4 begin on stripes 0, 2 and 1, given that x is a
        // multiple of 3 here.
        encode_pair<Pixel, 0>(encoding, pair_across(light, weights + 4 * x, first + x), out);
        encode_pair<Pixel, 2>(encoding, pair_across(light, weights + 4 * x + 8, first + x + 2),
                              out);
        encode_pair<Pixel, 1>(encoding, pair_across(light, weights + 4 * x + 16, first + x + 4),
                              out);
    }
    for (; x < x_end; ++x) encode_one<Pixel>(encoding, weights, first, light, x, out);
}

// The encoding's two tables one after the other, off then on, so that a stripe's choice is an
// offset of the index.
constexpr int on_offset = crt_encoding_levels;
const std::array<uint8_t, 2 * crt_encoding_levels>& off_then_on() {
    // Built on the first call and shared from then on; the language makes concurrent first calls
    // wait for one initialisation.
    static const auto tables = [] {
        std::array<uint8_t, 2 * crt_encoding_levels> both{};
        const CrtEncoding& encoding = crt_encoding();
        std::copy(encoding.off.begin(), encoding.off.end(), both.begin());
        std::copy(encoding.on.begin(), encoding.on.end(), both.begin() + on_offset);
        return both;
    }();
    return tables;
}

// Down for picture columns [column_begin, column_end) and 32 more at most: each tap's 64
// weights by intensity are a two-register table, looked up by the intensities themselves.
__attribute__((target("avx512f,avx512bw"))) void wide_down(const CrtTables& tables, int y,
                                                           const uint32_t* colours, uint16_t* light,
                                                           int column_begin, int column_end) {
    const int width = tables.picture.width;
    const int taps = tables.vertical_taps;
    const int stride = plane_stride(width);
    alignas(64) std::array<uint16_t, wide_lanes> even{};
    alignas(64) std::array<uint16_t, wide_lanes> odd{};
    // Indices 0 to 31 name words of the first register and 32 to 63 words of the second. Entry 16
    // of `even` is 32, the low half of pixel 16.
    for (std::size_t i = 0; i < even.size(); ++i) {
        even[i] = static_cast<uint16_t>(2 * i);
        odd[i] = static_cast<uint16_t>(2 * i + 1);
    }
    // The low halves of 32 packed intensities are red | green << 8, the high halves blue; the
    // look-up reads only the index's low six bits.
    const __m512i low_halves = _mm512_load_si512(even.data());
    const __m512i high_halves = _mm512_load_si512(odd.data());
    // Weights are laid out by output row, then tap, then intensity: with 3 taps of 64 weights, tap
    // 1 of row 2 starts at (2 x 3 + 1) x 64 = 448.
    const uint16_t* weights =
        tables.vertical.data() + static_cast<std::size_t>(y) * taps * crt_intensity_levels;
    const uint32_t* rows =
        colours + static_cast<std::size_t>(tables.first_row[static_cast<std::size_t>(y)]) * width;
    // Works in whole registers, so columns 10 to 49 are done as 10 to 41 and 42 to 73. In the
    // picture's last row this reads beyond the last pixel, which is why `colours` has the length
    // crt_wide_colours_size gives.
    for (int x = column_begin; x < column_end; x += wide_lanes) {
        // Adding with saturation to 0 gives the first tap's light itself.
        __m512i sum[3] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
        for (int k = 0; k < taps; ++k) {
            const uint32_t* at = rows + static_cast<std::ptrdiff_t>(k) * width + x;
            const __m512i first = _mm512_loadu_si512(at);
            const __m512i second = _mm512_loadu_si512(at + 16);
            const __m512i red_green = _mm512_permutex2var_epi16(first, low_halves, second);
            const __m512i index[3] = {red_green, _mm512_srli_epi16(red_green, 8),
                                      _mm512_permutex2var_epi16(first, high_halves, second)};
            const uint16_t* tap = weights + k * crt_intensity_levels;
            // Bit 5 of an intensity picks the register and the lower bits the word in it: 40 reads
            // word 8 of `high`, which is tap[40].
            const __m512i low = _mm512_loadu_si512(tap);
            const __m512i high = _mm512_loadu_si512(tap + wide_lanes);
            for (std::size_t c = 0; c < 3; ++c) {
                const __m512i add = _mm512_permutex2var_epi16(low, index[c], high);
                sum[c] = _mm512_adds_epu16(sum[c], add);
            }
        }
        for (std::size_t c = 0; c < 3; ++c)
            _mm512_storeu_si512(light + static_cast<std::ptrdiff_t>(c) * stride + x, sum[c]);
    }
}

// Across for output columns [x_begin, x_end), 32 at a time: the light of the picture columns
// they read in one register per channel, each tap's column picked by a permute.
template <class Pixel>
__attribute__((target("avx512f,avx512bw"))) void
wide_across(const CrtTables& tables, const CrtWideTables& wide, const uint16_t* light, uint8_t* out,
            int x_begin, int x_end) {
    // The output width is the row length of weights_by_tap; the planes of `light` use the
    // picture's stride instead.
    const int width = tables.output.width;
    const int stride = plane_stride(tables.picture.width);
    const uint8_t* encoding = off_then_on().data();
    const uint16_t* first = tables.first_column.data();
    // Lane i of phase p is output column 3 m + p + i; its stripe is (p + i) % 3.
    alignas(64) std::array<uint16_t, wide_lanes + 2> stripes{};
    for (std::size_t i = 0; i < stripes.size(); ++i) stripes[i] = static_cast<uint16_t>(i % 3);
    // Lanes lit for a channel, by phase: for phase 1 the first lane is green, so the green mask
    // has bits 0, 3, 6 and so on.
    std::array<std::array<__mmask32, 3>, 3> on_stripe{};
    for (std::size_t phase = 0; phase < 3; ++phase) {
        const __m512i stripe = _mm512_loadu_si512(stripes.data() + phase);
        for (std::size_t c = 0; c < 3; ++c)
            on_stripe[phase][c] =
                _mm512_cmpeq_epi16_mask(stripe, _mm512_set1_epi16(static_cast<int16_t>(c)));
    }
    const __m512i on = _mm512_set1_epi16(on_offset);
    // The shortcut for dark pixels writes zero bytes, which equals the look-up only if both tables
    // turn level 0 into 0.
    const bool black_is_zero = encoding[0] == 0 && encoding[on_offset] == 0;
    for (int x0 = x_begin; x0 < x_end; x0 += wide_lanes) {
        const int count = std::min(wide_lanes, x_end - x0);
        // Five columns left give the mask 0b11111. A full register is a separate case because
        // shifting a 32-bit value by 32 is undefined.
        const auto lanes = static_cast<__mmask32>(count == wide_lanes ? ~0U : (1U << count) - 1);
        // The other lanes' columns are taken relative to this one, so first_column must not
        // decrease along the row. With base 100, a lane whose first column is 110 reads words 10
        // to 13.
        const int base = first[x0];
        // Lanes past the end read an index within the register and are not written.
        const __m512i from = _mm512_sub_epi16(_mm512_maskz_loadu_epi16(lanes, first + x0),
                                              _mm512_set1_epi16(static_cast<int16_t>(base)));
        __m512i weights[wide_taps];
#pragma GCC unroll 4
        // The masked load does not touch memory for lanes past the end, so the last block stays
        // within the table.
        for (int k = 0; k < wide_taps; ++k)
            weights[static_cast<std::size_t>(k)] = _mm512_maskz_loadu_epi16(
                lanes, wide.weights_by_tap.data() + static_cast<std::ptrdiff_t>(k) * width + x0);
        __m512i level[3];
        for (std::size_t c = 0; c < 3; ++c) {
            const __m512i columns =
                _mm512_loadu_si512(light + static_cast<std::ptrdiff_t>(c) * stride + base);
            __m512i sum = _mm512_setzero_si512();
#pragma GCC unroll 4
            // Words from + k stay below 32 because crt_wide_tables set `fits` only where the
            // columns of any 32 neighbouring outputs lie within one register.
            for (int k = 0; k < wide_taps; ++k) {
                const __m512i tap = _mm512_permutexvar_epi16(
                    _mm512_add_epi16(from, _mm512_set1_epi16(static_cast<int16_t>(k))), columns);
                sum = _mm512_adds_epu16(
                    sum, _mm512_mulhi_epu16(tap, weights[static_cast<std::size_t>(k)]));
            }
            level[c] = _mm512_srli_epi16(sum, crt_encoding_shift);
        }
        uint8_t* at = out + sizeof(Pixel) * static_cast<std::size_t>(x0);
        const __m512i any = _mm512_or_si512(_mm512_or_si512(level[0], level[1]), level[2]);
        if (black_is_zero && _mm512_test_epi16_mask(any, any) == 0) {
            // Black: no light reaches these pixels.
            std::memset(at, 0, sizeof(Pixel) * static_cast<std::size_t>(count));
            continue;
        }
        // 32 is not a multiple of 3, so the phase changes from block to block: starting at 0, 32
        // and 64 it is 0, 2 and 1.
        const auto phase = static_cast<std::size_t>(x0 % 3);
        std::array<std::array<uint16_t, wide_lanes>, 3> index{};
        // Adding `on` in the lanes of the channel's own stripe moves their index into the second
        // half of the joined table; the other lanes keep the first half.
        for (std::size_t c = 0; c < 3; ++c)
            _mm512_storeu_si512(index[c].data(),
                                _mm512_mask_add_epi16(level[c], on_stripe[phase][c], level[c], on));
        if (count == wide_lanes) {
            // A count known here, so that the loop unrolls with fixed offsets.
#pragma GCC unroll 32
            for (std::size_t i = 0; i < static_cast<std::size_t>(wide_lanes); ++i)
                write_pixel<Pixel>(at, encoding[index[0][i]], encoding[index[1][i]],
                                   encoding[index[2][i]]);
        } else {
            // The last block writes `count` pixels and no more, so nothing at or beyond x_end is
            // changed.
            for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
                write_pixel<Pixel>(at, encoding[index[0][i]], encoding[index[1][i]],
                                   encoding[index[2][i]]);
        }
    }
}

#endif

} // namespace

bool crt_row_down_fast(const CrtTables& tables, int y, const IndexedPicture& picture,
                       const std::array<uint32_t, 256>& levels, uint16_t* light, int column_begin,
                       int column_end, vga::CodePath code_path) {
#if defined(__x86_64__)
    // The row loop is instantiated for one to three taps; another count is left to the caller.
    const int taps = tables.vertical_taps;
    if (!simd(code_path) || taps < 1 || taps > 3) return false;
    const uint16_t* weights =
        tables.vertical.data() + static_cast<std::size_t>(y) * taps * crt_intensity_levels;
    // Start of the topmost picture row that output row y draws on; the further taps lie one
    // picture width apart below it.
    const uint8_t* rows =
        picture.indices.data() +
        static_cast<std::size_t>(tables.first_row[static_cast<std::size_t>(y)]) * picture.width;
    if (taps == 1)
        row_down_sse2<1>(weights, rows, picture.width, levels, light, column_begin, column_end);
    if (taps == 2)
        row_down_sse2<2>(weights, rows, picture.width, levels, light, column_begin, column_end);
    if (taps == 3)
        row_down_sse2<3>(weights, rows, picture.width, levels, light, column_begin, column_end);
    return true;
#else
    (void)tables;
    (void)y;
    (void)picture;
    (void)levels;
    (void)light;
    (void)column_begin;
    (void)column_end;
    (void)code_path;
    return false;
#endif
}

template <class Pixel>
bool crt_row_across_fast(const CrtTables& tables, const uint16_t* light, uint8_t* out, int x_begin,
                         int x_end, vga::CodePath code_path) {
#if defined(__x86_64__)
    // pair_across has its four taps written out, so tables with more or fewer cannot use it.
    if (!simd(code_path) || tables.horizontal_taps != 4) return false;
    row_across_sse2<Pixel>(tables, light, out, x_begin, x_end);
    return true;
#else
    (void)tables;
    (void)light;
    (void)out;
    (void)x_begin;
    (void)x_end;
    (void)code_path;
    return false;
#endif
}

// Decides whether the wide row can serve these tables and reorders the horizontal weights for it.
// Tables it turns down early come back with no weights filled in.
CrtWideTables crt_wide_tables(const CrtTables& tables) {
    CrtWideTables wide;
#if defined(__x86_64__)
    const int width = tables.output.width;
    const int taps = tables.horizontal_taps;
    if (taps != wide_taps || tables.vertical_taps < 1 || width <= 0) return wide;
    wide.fits = true;
    // Each output column is tested as the start of a block, since wide_across may begin at any
    // x_begin. First columns 100 and 128 at the two ends span 128 - 100 + 4 = 32 and just fit; 129
    // would not.
    for (int x = 0; x < width; ++x) {
        const int last = std::min(x + wide_lanes - 1, width - 1);
        if (tables.first_column[static_cast<std::size_t>(last)] -
                tables.first_column[static_cast<std::size_t>(x)] + taps >
            wide_lanes)
            wide.fits = false;
    }
    // Regrouped from pixel by pixel to tap by tap, so one load gets a tap's weights for 32
    // neighbouring pixels. At width 1000, pixel 5's tap 2 moves from index 22 to 2005.
    wide.weights_by_tap.resize(static_cast<std::size_t>(taps) * width);
    for (int x = 0; x < width; ++x)
        for (int k = 0; k < taps; ++k)
            wide.weights_by_tap[static_cast<std::size_t>(k) * width + x] =
                tables.horizontal[static_cast<std::size_t>(x) * taps + k];
#else
    (void)tables;
#endif
    return wide;
}

int crt_wide_light_size(int picture_width) {
    // For 320 picture columns this is 3 x 352 = 1056 values.
    return 3 * plane_stride(picture_width);
}

std::size_t crt_wide_colours_size(std::size_t pixels) {
    return pixels + std::size_t{wide_lanes};
}

template <class Pixel>
bool crt_row_wide(const CrtTables& tables, const CrtWideTables& wide, int y,
                  const uint32_t* colours, uint16_t* light, uint8_t* out, int column_begin,
                  int column_end, int x_begin, int x_end, vga::CodePath code_path) {
#if defined(__x86_64__)
    // An empty output range also returns false, before `light` is touched.
    if (code_path != vga::CodePath::avx512 || !wide.fits || x_begin >= x_end) return false;
    // Down has to come first, as it fills the planes that across reads. The picture columns given
    // must cover those that the output range draws on.
    wide_down(tables, y, colours, light, column_begin, column_end);
    wide_across<Pixel>(tables, wide, light, out, x_begin, x_end);
    return true;
#else
    (void)tables;
    (void)wide;
    (void)y;
    (void)colours;
    (void)light;
    (void)out;
    (void)column_begin;
    (void)column_end;
    (void)x_begin;
    (void)x_end;
    (void)code_path;
    return false;
#endif
}

// The template bodies are in this file, so other files can link to just the pixel types
// instantiated here: three-byte Rgb and 32-bit words.
template bool crt_row_across_fast<Rgb>(const CrtTables&, const uint16_t*, uint8_t*, int, int,
                                       vga::CodePath);
template bool crt_row_across_fast<uint32_t>(const CrtTables&, const uint16_t*, uint8_t*, int, int,
                                            vga::CodePath);
template bool crt_row_wide<Rgb>(const CrtTables&, const CrtWideTables&, int, const uint32_t*,
                                uint16_t*, uint8_t*, int, int, int, int, vga::CodePath);
template bool crt_row_wide<uint32_t>(const CrtTables&, const CrtWideTables&, int, const uint32_t*,
                                     uint16_t*, uint8_t*, int, int, int, int, vga::CodePath);

} // namespace player
