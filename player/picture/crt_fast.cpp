#include "player/picture/crt_fast.h"

#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace player {

namespace {

#if defined(__x86_64__)

bool simd(vga::CodePath code_path) {
    return code_path == vga::CodePath::sse2 || vga::has_avx2(code_path);
}

// One tap's light down for a pixel of packed intensities, as four 16-bit lanes.
[[gnu::always_inline]] inline __m128i tap_light(const uint16_t* tap, uint32_t levels) {
    const uint64_t packed = uint64_t{tap[levels & 0xFF]} |
                            uint64_t{tap[(levels >> 8) & 0xFF]} << 16 |
                            uint64_t{tap[(levels >> 16) & 0xFF]} << 32;
    return _mm_cvtsi64_si128(static_cast<int64_t>(packed));
}

// Adding with saturation gives the plain loop's min(sum, 65535): no value is negative, so
// once a partial sum saturates the whole one is at least 65535 too.
template <int taps>
void row_down_sse2(const uint16_t* weights, const uint8_t* rows, int width,
                   const std::array<uint32_t, 256>& levels, uint16_t* light) {
    for (int x = 0; x < width; ++x) {
        __m128i sum = tap_light(weights, levels[rows[x]]);
        for (int k = 1; k < taps; ++k)
            sum = _mm_adds_epu16(
                sum, tap_light(weights + k * crt_intensity_levels, levels[rows[k * width + x]]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(light + 4 * static_cast<std::ptrdiff_t>(x)),
                         sum);
    }
}

// Two output pixels' light across from four taps each: each product (light x weight) >> 16 as
// the plain loop takes it, added with saturation. Red, green, blue, 0 of the first pixel in
// the low half.
[[gnu::always_inline]] inline __m128i pair_across(const uint16_t* light, const uint16_t* weights,
                                                  const uint16_t* first) {
    const auto taps = [light](int column, int tap) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(
            light + 4 * (static_cast<std::ptrdiff_t>(column) + tap)));
    };
    const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
    const __m128i first_pairs = _mm_unpacklo_epi16(both, both);
    const __m128i second_pairs = _mm_unpackhi_epi16(both, both);
    const __m128i first_sum = _mm_adds_epu16(
        _mm_mulhi_epu16(taps(first[0], 0), _mm_unpacklo_epi32(first_pairs, first_pairs)),
        _mm_mulhi_epu16(taps(first[0], 2), _mm_unpackhi_epi32(first_pairs, first_pairs)));
    const __m128i second_sum = _mm_adds_epu16(
        _mm_mulhi_epu16(taps(first[1], 0), _mm_unpacklo_epi32(second_pairs, second_pairs)),
        _mm_mulhi_epu16(taps(first[1], 2), _mm_unpackhi_epi32(second_pairs, second_pairs)));
    return _mm_adds_epu16(_mm_unpacklo_epi64(first_sum, second_sum),
                          _mm_unpackhi_epi64(first_sum, second_sum));
}

template <class Pixel> void write_pixel(uint8_t*& out, uint8_t red, uint8_t green, uint8_t blue) {
    if constexpr (std::is_same_v<Pixel, Rgb>) {
        out[0] = red;
        out[1] = green;
        out[2] = blue;
        out += 3;
    } else {
        const uint32_t pixel = uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
        std::memcpy(out, &pixel, sizeof pixel);
        out += sizeof pixel;
    }
}

template <int lane> std::size_t lane_value(__m128i values) {
    return static_cast<std::size_t>(_mm_extract_epi16(values, lane));
}

// The pixel in lanes `lane` to `lane` + 2, its phosphor stripe `stripe` (0 red, 1 green, 2 blue).
template <class Pixel, int lane, int stripe>
void encode_pixel(const CrtEncoding& encoding, __m128i levels, uint8_t*& out) {
    write_pixel<Pixel>(out, (stripe == 0 ? encoding.on : encoding.off)[lane_value<lane>(levels)],
                       (stripe == 1 ? encoding.on : encoding.off)[lane_value<lane + 1>(levels)],
                       (stripe == 2 ? encoding.on : encoding.off)[lane_value<lane + 2>(levels)]);
}

template <class Pixel, int stripe>
void encode_pair(const CrtEncoding& encoding, __m128i sum, uint8_t*& out) {
    const __m128i levels = _mm_srli_epi16(sum, crt_encoding_shift);
    encode_pixel<Pixel, 0, stripe>(encoding, levels, out);
    encode_pixel<Pixel, 4, (stripe + 1) % 3>(encoding, levels, out);
}

template <class Pixel>
void row_across_sse2(const CrtTables& tables, const uint16_t* light, uint8_t* out) {
    static_assert(CrtParameters::mask_pitch == 3);
    const CrtEncoding& encoding = crt_encoding();
    const uint16_t* weights = tables.horizontal.data();
    const uint16_t* first = tables.first_column.data();
    const int width = tables.output.width;
    // Six pixels, two stripes of each colour, at a time.
    int x = 0;
    for (; x + 6 <= width; x += 6) {
        encode_pair<Pixel, 0>(encoding, pair_across(light, weights + 4 * x, first + x), out);
        encode_pair<Pixel, 2>(encoding, pair_across(light, weights + 4 * x + 8, first + x + 2),
                              out);
        encode_pair<Pixel, 1>(encoding, pair_across(light, weights + 4 * x + 16, first + x + 4),
                              out);
    }
    // The rest one at a time, through the pair's first half.
    for (; x < width; ++x) {
        const std::array<uint16_t, 8> weights_of_one{weights[4 * x], weights[4 * x + 1],
                                                     weights[4 * x + 2], weights[4 * x + 3]};
        const std::array<uint16_t, 2> first_of_one{first[x], first[x]};
        const __m128i levels = _mm_srli_epi16(
            pair_across(light, weights_of_one.data(), first_of_one.data()), crt_encoding_shift);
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
}

#endif

} // namespace

bool crt_row_down_fast(const CrtTables& tables, int y, const IndexedPicture& picture,
                       const std::array<uint32_t, 256>& levels, uint16_t* light,
                       vga::CodePath code_path) {
#if defined(__x86_64__)
    const int taps = tables.vertical_taps;
    if (!simd(code_path) || taps < 1 || taps > 3) return false;
    const uint16_t* weights =
        tables.vertical.data() + static_cast<std::size_t>(y) * taps * crt_intensity_levels;
    const uint8_t* rows =
        picture.indices.data() +
        static_cast<std::size_t>(tables.first_row[static_cast<std::size_t>(y)]) * picture.width;
    if (taps == 1) row_down_sse2<1>(weights, rows, picture.width, levels, light);
    if (taps == 2) row_down_sse2<2>(weights, rows, picture.width, levels, light);
    if (taps == 3) row_down_sse2<3>(weights, rows, picture.width, levels, light);
    return true;
#else
    (void)tables;
    (void)y;
    (void)picture;
    (void)levels;
    (void)light;
    (void)code_path;
    return false;
#endif
}

template <class Pixel>
bool crt_row_across_fast(const CrtTables& tables, const uint16_t* light, uint8_t* out,
                         vga::CodePath code_path) {
#if defined(__x86_64__)
    if (!simd(code_path) || tables.horizontal_taps != 4) return false;
    row_across_sse2<Pixel>(tables, light, out);
    return true;
#else
    (void)tables;
    (void)light;
    (void)out;
    (void)code_path;
    return false;
#endif
}

template bool crt_row_across_fast<Rgb>(const CrtTables&, const uint16_t*, uint8_t*, vga::CodePath);
template bool crt_row_across_fast<uint32_t>(const CrtTables&, const uint16_t*, uint8_t*,
                                            vga::CodePath);

} // namespace player
