#include "intro/rotozoom_fast.h"

#include "intro/tables.h"

#include <array>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace intro {

namespace {

// The walk along each row starts from the sample point of column 0: with everything taken
// modulo 65,536, pixel (x, y) at angle a samples u = V (y - 199) + U (x - 258 - a) and
// v = V (x - 258) + U (199 + a - y).
struct Walk {
    int16_t U = 0;
    int16_t V = 0;
    uint8_t angle = 0;

    uint16_t row_u(int y) const {
        return static_cast<uint16_t>(V * (y - 199) + U * (-258 - angle));
    }
    uint16_t row_v(int y) const { return static_cast<uint16_t>(V * -258 + U * (199 + angle - y)); }
};

// Only bits 9 to 13 of u and v choose the texel, so wider sums give the same texel.
constexpr unsigned texel_row_bits = 0x3E0; // (u >> 9) & 31, times 32

uint16_t texel_index(uint16_t u, uint16_t v) {
    return static_cast<uint16_t>(((u >> 4) & texel_row_bits) | ((v >> 9) & 31));
}

using Row = std::array<uint16_t, vga::screen_width>;

void draw_portable(vga::Machine& machine, const Walk& walk) {
    Row index{};
    for (int y = 0; y < vga::screen_height; ++y) {
        const uint16_t u = walk.row_u(y);
        const uint16_t v = walk.row_v(y);
        for (int x = 0; x < vga::screen_width; ++x) {
            index[static_cast<std::size_t>(x)] = texel_index(static_cast<uint16_t>(u + walk.U * x),
                                                             static_cast<uint16_t>(v + walk.V * x));
        }
        uint8_t* out = machine.video_memory.data() + vga::screen_width * y;
        for (int x = 0; x < vga::screen_width; ++x)
            out[x] = name_texture[index[static_cast<std::size_t>(x)]];
    }
}

#if defined(__x86_64__)

// Eight texel indices at a time; SSE2 has no gather, so the texels are then read one by one.
void draw_sse2(vga::Machine& machine, const Walk& walk) {
    alignas(16) Row index{};
    const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i lane_u = _mm_mullo_epi16(lanes, _mm_set1_epi16(walk.U));
    const __m128i lane_v = _mm_mullo_epi16(lanes, _mm_set1_epi16(walk.V));
    const __m128i step_u = _mm_set1_epi16(static_cast<int16_t>(8 * walk.U));
    const __m128i step_v = _mm_set1_epi16(static_cast<int16_t>(8 * walk.V));
    const __m128i row_bits = _mm_set1_epi16(texel_row_bits);
    const __m128i column_bits = _mm_set1_epi16(31);
    for (int y = 0; y < vga::screen_height; ++y) {
        __m128i u = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(walk.row_u(y))), lane_u);
        __m128i v = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(walk.row_v(y))), lane_v);
        for (int x = 0; x < vga::screen_width; x += 8) {
            const __m128i texel = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(u, 4), row_bits),
                                               _mm_and_si128(_mm_srli_epi16(v, 9), column_bits));
            _mm_store_si128(reinterpret_cast<__m128i*>(index.data() + x), texel);
            u = _mm_add_epi16(u, step_u);
            v = _mm_add_epi16(v, step_v);
        }
        uint8_t* out = machine.video_memory.data() + vga::screen_width * y;
        for (int x = 0; x < vga::screen_width; ++x)
            out[x] = name_texture[index[static_cast<std::size_t>(x)]];
    }
}

// The texture as bits for byte-wide table look-ups: the byte for texture rows 16 h + i and
// columns 4 g to 4 g + 3 has bit q set where column 4 g + q is 1 and bit q + 4 where it is 3.
// Every texel is 1, 2 or 3, so the two bits give it back.
struct TextureBits {
    std::array<std::array<std::array<uint8_t, 16>, 2>, 8> bytes{};
};

TextureBits texture_bits() {
    TextureBits bits;
    for (int row = 0; row < texture_size; ++row) {
        for (int column = 0; column < texture_size; ++column) {
            const uint8_t texel =
                name_texture[static_cast<std::size_t>(texture_size * row + column)];
            const int bit = texel == 1 ? 1 : texel == 3 ? 16 : 0;
            bits.bytes[static_cast<std::size_t>(column >> 2)][static_cast<std::size_t>(row >> 4)]
                      [static_cast<std::size_t>(row & 15)] |=
                static_cast<uint8_t>(bit << (column & 3));
        }
    }
    return bits;
}

// Thirty-two pixels at a time with no memory look-up: sixteen 16-entry shuffles by the texel
// row, narrowed by the row's bit 4 and the column's bits 2 to 4, then the column's own bit.
__attribute__((target("avx2"))) void draw_avx2(vga::Machine& machine, const Walk& walk) {
    static const TextureBits bits = texture_bits();
    __m256i tables[8][2];
    for (std::size_t g = 0; g < 8; ++g) {
        for (std::size_t h = 0; h < 2; ++h) {
            tables[g][h] = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits.bytes[g][h].data())));
        }
    }
    const __m256i bit_of_column = _mm256_setr_epi8(1, 2, 4, 8, 1, 2, 4, 8, 1, 2, 4, 8, 1, 2, 4, 8,
                                                   1, 2, 4, 8, 1, 2, 4, 8, 1, 2, 4, 8, 1, 2, 4, 8);
    // Vector a holds pixels 0 to 7 and 16 to 23, vector b 8 to 15 and 24 to 31, so that packing
    // the two to bytes, which works within 128-bit halves, keeps the pixels in order.
    const __m256i lanes_a =
        _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    const __m256i lanes_b = _mm256_add_epi16(lanes_a, _mm256_set1_epi16(8));
    const __m256i U = _mm256_set1_epi16(walk.U);
    const __m256i V = _mm256_set1_epi16(walk.V);
    const __m256i lane_ua = _mm256_mullo_epi16(lanes_a, U);
    const __m256i lane_ub = _mm256_mullo_epi16(lanes_b, U);
    const __m256i lane_va = _mm256_mullo_epi16(lanes_a, V);
    const __m256i lane_vb = _mm256_mullo_epi16(lanes_b, V);
    const __m256i step_u = _mm256_set1_epi16(static_cast<int16_t>(32 * walk.U));
    const __m256i step_v = _mm256_set1_epi16(static_cast<int16_t>(32 * walk.V));
    const __m256i five_bits = _mm256_set1_epi8(31);
    const __m256i background = _mm256_set1_epi8(2);
    for (int y = 0; y < vga::screen_height; ++y) {
        const __m256i u = _mm256_set1_epi16(static_cast<int16_t>(walk.row_u(y)));
        const __m256i v = _mm256_set1_epi16(static_cast<int16_t>(walk.row_v(y)));
        __m256i ua = _mm256_add_epi16(u, lane_ua);
        __m256i ub = _mm256_add_epi16(u, lane_ub);
        __m256i va = _mm256_add_epi16(v, lane_va);
        __m256i vb = _mm256_add_epi16(v, lane_vb);
        uint8_t* out = machine.video_memory.data() + vga::screen_width * y;
        for (int x = 0; x < vga::screen_width; x += 32) {
            const __m256i row = _mm256_and_si256(
                _mm256_packus_epi16(_mm256_srli_epi16(ua, 9), _mm256_srli_epi16(ub, 9)), five_bits);
            const __m256i column = _mm256_and_si256(
                _mm256_packus_epi16(_mm256_srli_epi16(va, 9), _mm256_srli_epi16(vb, 9)), five_bits);
            ua = _mm256_add_epi16(ua, step_u);
            ub = _mm256_add_epi16(ub, step_u);
            va = _mm256_add_epi16(va, step_v);
            vb = _mm256_add_epi16(vb, step_v);
            // A shuffle gives 0 where the index has bit 7 set: rows 0 to 15 read the first table
            // and rows 16 to 31 the second, and the other one gives 0.
            const __m256i first_half = _mm256_adds_epu8(row, _mm256_set1_epi8(0x70));
            const __m256i second_half = _mm256_sub_epi8(row, _mm256_set1_epi8(16));
            __m256i group[8];
            for (std::size_t g = 0; g < 8; ++g) {
                group[g] = _mm256_or_si256(_mm256_shuffle_epi8(tables[g][0], first_half),
                                           _mm256_shuffle_epi8(tables[g][1], second_half));
            }
            // blendv looks at bit 7 of each byte; a 16-bit shift left by 7 - b brings bit b there.
            const __m256i column_bit_2 = _mm256_slli_epi16(column, 5);
            for (std::size_t g = 0; g < 4; ++g)
                group[g] = _mm256_blendv_epi8(group[2 * g], group[2 * g + 1], column_bit_2);
            const __m256i column_bit_3 = _mm256_slli_epi16(column, 4);
            for (std::size_t g = 0; g < 2; ++g)
                group[g] = _mm256_blendv_epi8(group[2 * g], group[2 * g + 1], column_bit_3);
            const __m256i texel_bits =
                _mm256_blendv_epi8(group[0], group[1], _mm256_slli_epi16(column, 3));
            const __m256i one_bit = _mm256_shuffle_epi8(bit_of_column, column);
            const __m256i three_bit = _mm256_slli_epi16(one_bit, 4);
            const __m256i is_one =
                _mm256_cmpeq_epi8(_mm256_and_si256(texel_bits, one_bit), one_bit);
            const __m256i is_three =
                _mm256_cmpeq_epi8(_mm256_and_si256(texel_bits, three_bit), three_bit);
            // The masks are -1 where true: 2 - 1 for a one, 2 + 1 for a three.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                                _mm256_sub_epi8(_mm256_add_epi8(background, is_one), is_three));
        }
    }
}

// The texture as two bit maps of 128 bytes, for the 7-bit index of a byte permute: the byte for
// texture row r and columns 8 g to 8 g + 7 is at 4 r + g, its bit q set where column 8 g + q is
// 1 (in the first map) or 3 (in the second). Every texel is 1, 2 or 3, so the two bits give it
// back.
struct TexelMaps {
    std::array<uint8_t, 128> ones{};
    std::array<uint8_t, 128> threes{};
};

TexelMaps texel_maps() {
    TexelMaps maps;
    for (int row = 0; row < texture_size; ++row) {
        for (int column = 0; column < texture_size; ++column) {
            const uint8_t texel =
                name_texture[static_cast<std::size_t>(texture_size * row + column)];
            const auto at = static_cast<std::size_t>(4 * row + (column >> 3));
            const auto bit = static_cast<uint8_t>(1 << (column & 7));
            if (texel == 1) maps.ones[at] |= bit;
            if (texel == 3) maps.threes[at] |= bit;
        }
    }
    return maps;
}

// Sixty-four pixels at a time: the texel row and the column's top two bits make the index into
// both bit maps, the column's low three bits the bit to test.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void draw_avx512(vga::Machine& machine,
                                                                        const Walk& walk) {
    static const TexelMaps maps = texel_maps();
    const __m512i ones_low = _mm512_loadu_si512(maps.ones.data());
    const __m512i ones_high = _mm512_loadu_si512(maps.ones.data() + 64);
    const __m512i threes_low = _mm512_loadu_si512(maps.threes.data());
    const __m512i threes_high = _mm512_loadu_si512(maps.threes.data() + 64);
    // Entry j is 1 << ((j >> 1) & 7): indexed by bits 8 to 13 of v, the bit of column (v >> 9) & 7.
    alignas(64) std::array<uint8_t, 64> column_bits{};
    for (std::size_t j = 0; j < column_bits.size(); ++j)
        column_bits[j] = static_cast<uint8_t>(1 << ((j >> 1) & 7));
    const __m512i bit_of_column = _mm512_load_si512(column_bits.data());
    // The low and the high byte of each 16-bit lane of two vectors, pixels 0 to 63 in order.
    alignas(64) std::array<uint8_t, 64> low_bytes{};
    alignas(64) std::array<uint8_t, 64> high_bytes{};
    for (std::size_t i = 0; i < low_bytes.size(); ++i) {
        low_bytes[i] = static_cast<uint8_t>(2 * i);
        high_bytes[i] = static_cast<uint8_t>(2 * i + 1);
    }
    const __m512i take_low = _mm512_load_si512(low_bytes.data());
    const __m512i take_high = _mm512_load_si512(high_bytes.data());
    alignas(64) std::array<int16_t, 32> lanes{};
    for (std::size_t i = 0; i < lanes.size(); ++i) lanes[i] = static_cast<int16_t>(i);
    const __m512i lane = _mm512_load_si512(lanes.data());
    const __m512i U = _mm512_set1_epi16(walk.U);
    const __m512i V = _mm512_set1_epi16(walk.V);
    const __m512i lane_u = _mm512_mullo_epi16(lane, U);
    const __m512i lane_v = _mm512_mullo_epi16(lane, V);
    const __m512i half_u = _mm512_set1_epi16(static_cast<int16_t>(32 * walk.U));
    const __m512i half_v = _mm512_set1_epi16(static_cast<int16_t>(32 * walk.V));
    const __m512i step_u = _mm512_set1_epi16(static_cast<int16_t>(64 * walk.U));
    const __m512i step_v = _mm512_set1_epi16(static_cast<int16_t>(64 * walk.V));
    // Bits 2 to 6 of the index from u >> 7 (the texel row), bits 0 and 1 from v >> 12.
    const __m512i row_part = _mm512_set1_epi16(0x7C);
    const __m512i background = _mm512_set1_epi8(2);
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i three = _mm512_set1_epi8(3);
    for (int y = 0; y < vga::screen_height; ++y) {
        __m512i ua =
            _mm512_add_epi16(_mm512_set1_epi16(static_cast<int16_t>(walk.row_u(y))), lane_u);
        __m512i va =
            _mm512_add_epi16(_mm512_set1_epi16(static_cast<int16_t>(walk.row_v(y))), lane_v);
        __m512i ub = _mm512_add_epi16(ua, half_u);
        __m512i vb = _mm512_add_epi16(va, half_v);
        uint8_t* out = machine.video_memory.data() + vga::screen_width * y;
        for (int x = 0; x < vga::screen_width; x += 64) {
            // (a & c) | (b & ~c), with a = u >> 7, b = v >> 12, c = row_part: 0xE4.
            const __m512i index_a = _mm512_ternarylogic_epi32(
                _mm512_srli_epi16(ua, 7), _mm512_srli_epi16(va, 12), row_part, 0xE4);
            const __m512i index_b = _mm512_ternarylogic_epi32(
                _mm512_srli_epi16(ub, 7), _mm512_srli_epi16(vb, 12), row_part, 0xE4);
            const __m512i index = _mm512_permutex2var_epi8(index_a, take_low, index_b);
            const __m512i v_high = _mm512_permutex2var_epi8(va, take_high, vb);
            // Zero-masking with every lane kept: the plain form's header reads an undefined value.
            const __m512i bit = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, v_high, bit_of_column);
            const __mmask64 is_one =
                _mm512_test_epi8_mask(_mm512_permutex2var_epi8(ones_low, index, ones_high), bit);
            const __mmask64 is_three = _mm512_test_epi8_mask(
                _mm512_permutex2var_epi8(threes_low, index, threes_high), bit);
            _mm512_storeu_si512(out + x,
                                _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(background, is_one, one),
                                                     is_three, three));
            ua = _mm512_add_epi16(ua, step_u);
            ub = _mm512_add_epi16(ub, step_u);
            va = _mm512_add_epi16(va, step_v);
            vb = _mm512_add_epi16(vb, step_v);
        }
    }
}

#endif

} // namespace

bool draw_frame_fast(Rotozoom& rotozoom, vga::Machine& machine, vga::CodePath code_path) {
    // The palette, counters and U, V as in the plain frame.
    const auto grey = static_cast<uint8_t>(rotozoom.fade >> 4);
    const auto blue = static_cast<uint8_t>(rotozoom.fade >> 2);
    vga::set_palette_entry(machine, 1, grey, grey, blue);
    vga::set_palette_entry(machine, 3, grey, grey, blue);
    if (++rotozoom.fade == Rotozoom::fade_end) return false;
    ++rotozoom.spin_angle;
    const uint8_t angle = rotozoom.spin_angle;
    const auto z = static_cast<int16_t>(std::abs(angle - 127));
    const Walk walk{static_cast<int16_t>(sine_table[angle] + z),
                    static_cast<int16_t>(sine_table[angle + 64] + z), angle};
#if defined(__x86_64__)
    if (code_path == vga::CodePath::avx512) {
        draw_avx512(machine, walk);
        return true;
    }
    if (code_path == vga::CodePath::avx2) {
        draw_avx2(machine, walk);
        return true;
    }
    if (code_path == vga::CodePath::sse2) {
        draw_sse2(machine, walk);
        return true;
    }
#endif
    (void)code_path;
    draw_portable(machine, walk);
    return true;
}

} // namespace intro
