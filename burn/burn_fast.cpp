/*
 * Draws a burn frame one block row at a time, with the row loop chosen by code path. The frame
 * function first advances the effect's time, then fills two column tables shared by all 100 rows,
 * and gives each row just two numbers of its own: a wave and a height offset. The row loops add
 * these to the columns, take the absolute value and write each resulting colour to two screen
 * lines. They must all agree with block_value, which the portable loop calls directly and the
 * vector loops rebuild with masks.
 */
#include "burn/burn_fast.h"

#include "burn/tables.h"

#include <array>
#include <cstdlib>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace burn {

namespace {

constexpr int block_columns = 160;
constexpr int block_rows = 100;

// For one frame: v = 2k + row_v + |column_wave[k] + row_wave|, where column_wave holds the
// column's share of h1 - h2 and row_wave the row's. The waves lie within -200 to 200 and v
// within -530 to 1,150, so 16-bit lanes hold every step exactly.
struct FrameWaves {
    // The 64-byte alignment is required by the aligned loads below, the widest of which take 64
    // bytes at a time.
    alignas(64) std::array<int16_t, block_columns> column_wave{};
    alignas(64) std::array<int16_t, block_columns> column_v{}; // 2k
};

struct BlockRow {
    uint8_t* top = nullptr; // screen row 2j from column 0; row 2j + 1 follows 320 bytes on
    int16_t row_wave = 0;
    int16_t row_v = 0;
};

using BlockRowStep = void (*)(const FrameWaves& waves, const BlockRow& row);

void block_row_portable(const FrameWaves& waves, const BlockRow& row) {
    for (int k = 0; k < block_columns; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // With a column wave of -30, a row wave of 10, column_v 40 and row_v 100, v is 140 + 20 =
        // 160, which draws colour 80.
        const auto v = static_cast<int16_t>(waves.column_v[i] + row.row_v +
                                            std::abs(waves.column_wave[i] + row.row_wave));
        const std::optional<uint8_t> value = block_value(v);
        if (!value) continue;
        uint8_t* block = row.top + 2 * k;
        block[0] = block[1] = block[vga::screen_width] = block[vga::screen_width + 1] = *value;
    }
}

#if defined(__x86_64__)

void block_row_sse2(const FrameWaves& waves, const BlockRow& row) {
    const __m128i row_wave = _mm_set1_epi16(row.row_wave);
    const __m128i row_v = _mm_set1_epi16(row.row_v);
    const __m128i black_above = _mm_set1_epi16(511);
    const __m128i kept_up_to = _mm_set1_epi16(1);
    // Eight blocks cover 16 screen bytes. 160 is a multiple of 8, and of the 16 and 32 used by the
    // wider loops, so no row leaves a tail.
    for (int k = 0; k < block_columns; k += 8) {
        const auto load = [&](const std::array<int16_t, block_columns>& column) {
            return _mm_load_si128(reinterpret_cast<const __m128i*>(column.data() + k));
        };
        const __m128i wave = _mm_add_epi16(load(waves.column_wave), row_wave);
        // SSE2 has no 16-bit absolute value, so this takes the larger of the wave and its
        // negation.
        const __m128i distance = _mm_max_epi16(wave, _mm_sub_epi16(_mm_setzero_si128(), wave));
        const __m128i v = _mm_add_epi16(_mm_add_epi16(load(waves.column_v), row_v), distance);
        // The compares are strictly greater, so 511 and 1 stand for block_value's v >= 512 and v
        // >= 2.
        const __m128i black = _mm_cmpgt_epi16(v, black_above);
        const __m128i drawn = _mm_cmpgt_epi16(v, kept_up_to);
        const __m128i value = _mm_andnot_si128(black, _mm_srli_epi16(v, 1));
        // A drawn value fits in eight bits, so copying it into the high byte fills both pixels of
        // the block: v = 300 gives 150, or 0x96, and the lane becomes 0x9696. A negative v leaves
        // junk after the logical shift, which the drawn mask clears.
        const __m128i pair = _mm_and_si128(drawn, _mm_or_si128(value, _mm_slli_epi16(value, 8)));
        for (uint8_t* line : {row.top + 2 * k, row.top + vga::screen_width + 2 * k}) {
            auto* at = reinterpret_cast<__m128i*>(line);
            // Undrawn lanes put back the bytes just read, since the store covers all eight blocks
            // whether they change or not.
            _mm_storeu_si128(at, _mm_or_si128(pair, _mm_andnot_si128(drawn, _mm_loadu_si128(at))));
        }
    }
}

__attribute__((target("avx2"))) void block_row_avx2(const FrameWaves& waves, const BlockRow& row) {
    const __m256i row_wave = _mm256_set1_epi16(row.row_wave);
    const __m256i row_v = _mm256_set1_epi16(row.row_v);
    const __m256i black_above = _mm256_set1_epi16(511);
    const __m256i kept_up_to = _mm256_set1_epi16(1);
    for (int k = 0; k < block_columns; k += 16) {
        // The lambda is a function of its own, so it carries the target attribute itself for its
        // AVX2 intrinsics.
        const auto load = [&](const std::array<int16_t, block_columns>& column)
            __attribute__((target("avx2"))) {
            return _mm256_load_si256(reinterpret_cast<const __m256i*>(column.data() + k));
        };
        const __m256i distance =
            _mm256_abs_epi16(_mm256_add_epi16(load(waves.column_wave), row_wave));
        const __m256i v = _mm256_add_epi16(_mm256_add_epi16(load(waves.column_v), row_v), distance);
        const __m256i black = _mm256_cmpgt_epi16(v, black_above);
        const __m256i drawn = _mm256_cmpgt_epi16(v, kept_up_to);
        const __m256i value = _mm256_andnot_si256(black, _mm256_srli_epi16(v, 1));
        const __m256i pair = _mm256_or_si256(value, _mm256_slli_epi16(value, 8));
        for (uint8_t* line : {row.top + 2 * k, row.top + vga::screen_width + 2 * k}) {
            auto* at = reinterpret_cast<__m256i*>(line);
            // The blend picks byte by byte on the top bit of the mask. A compare sets a lane to
            // all ones or all zeros, so both pixels of a block go the same way, and junk from
            // negative v is dropped here.
            _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), pair, drawn));
        }
    }
}

// Thirty-two blocks at a time: a block is one 16-bit lane of each of its two lines, stored only
// where it is drawn, so the bytes kept are never read.
__attribute__((target("avx512f,avx512bw"))) void block_row_avx512(const FrameWaves& waves,
                                                                  const BlockRow& row) {
    const __m512i row_wave = _mm512_set1_epi16(row.row_wave);
    const __m512i row_v = _mm512_set1_epi16(row.row_v);
    const __m512i black_above = _mm512_set1_epi16(511);
    const __m512i kept_up_to = _mm512_set1_epi16(1);
    for (int k = 0; k < block_columns; k += 32) {
        const __m512i distance = _mm512_abs_epi16(
            _mm512_add_epi16(_mm512_load_si512(waves.column_wave.data() + k), row_wave));
        const __m512i v = _mm512_add_epi16(
            _mm512_add_epi16(_mm512_load_si512(waves.column_v.data() + k), row_v), distance);
        const __mmask32 black = _mm512_cmpgt_epi16_mask(v, black_above);
        const __mmask32 drawn = _mm512_cmpgt_epi16_mask(v, kept_up_to);
        // Zero-masking gives colour 0 where v is above 511, doing the shift and the blackening in
        // one step.
        const __m512i value = _mm512_maskz_srli_epi16(static_cast<__mmask32>(~black), v, 1);
        const __m512i pair = _mm512_or_si512(value, _mm512_slli_epi16(value, 8));
        _mm512_mask_storeu_epi16(row.top + 2 * k, drawn, pair);
        _mm512_mask_storeu_epi16(row.top + vga::screen_width + 2 * k, drawn, pair);
    }
}

#endif

// Nothing here tests the processor, so the caller must pass a path that it supports. The plain
// path also ends up in the portable loop.
BlockRowStep block_row_step(vga::CodePath code_path) {
#if defined(__x86_64__)
    if (code_path == vga::CodePath::avx512) return block_row_avx512;
    if (code_path == vga::CodePath::avx2) return block_row_avx2;
    if (code_path == vga::CodePath::sse2) return block_row_sse2;
#endif
    (void)code_path;
    return block_row_portable;
}

} // namespace

// Keeps the same end test and the same step of t as the plain version, so either can draw the next
// frame of one effect.
bool draw_frame_fast(BurnEffect& effect, vga::Machine& machine, const FoldTables& tables,
                     vga::CodePath code_path) {
    if (effect.t >= BurnEffect::last_t) return false;
    ++effect.t;
    const int16_t t = effect.t;
    FrameWaves waves;
    for (int k = 0; k < block_columns; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // This is the k half of h1 - h2. It depends on t, so it is rebuilt for each frame; the
        // unsigned cast and mask wrap a negative sum, as -549 becomes 219.
        waves.column_wave[i] =
            static_cast<int16_t>(tables.fold_cosine[static_cast<uint16_t>(2 * k + t) & 255] -
                                 tables.fold_sine[(3 * i) & 255]);
        waves.column_v[i] = static_cast<int16_t>(2 * k);
    }
    const BlockRowStep step = block_row_step(code_path);
    for (int j = 0; j < block_rows; ++j) {
        // A raw pointer does not wrap as vram offsets do. The last row starts at 63,360 and its
        // second line ends at 63,999, inside video memory.
        const BlockRow row{
            machine.video_memory.data() + 2 * vga::screen_width * j,
            static_cast<int16_t>(burn_sine[static_cast<std::size_t>(2 * j)] -
                                 burn_cosine[static_cast<uint16_t>(3 * j + 35 - t) & 127]),
            static_cast<int16_t>(2 * j + t + 5)};
        step(waves, row);
    }
    return true;
}

} // namespace burn
