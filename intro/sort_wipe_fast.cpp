/*
 * Does one pass of the sort wipe in place on video_memory, with vector instructions where the code
 * path has them. draw_pass_fast counts the pass, has order_pairs sort the pairs that start at the
 * parity, flips the parity and writes the edge pixels. The pairs of a pass do not overlap, so 16,
 * 32 or 64 bytes can be ordered at once with the plain loop's result. Counter and parity live in
 * SortWipe, as for the plain pass.
 */
#include "intro/sort_wipe_fast.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace intro {

namespace {

// The pairs of a pass start at the parity and cover 64,000 bytes; with odd parity the last
// pair reaches offset 64,000, which the 64 KiB window still holds.
constexpr int pair_bytes = vga::visible_bytes;

void order_pairs_portable(uint8_t* pairs) {
    for (int i = 0; i < pair_bytes; i += 2) {
        // Both bytes are read before either is written: 9, 4 becomes 4, 9, while a maximum taken
        // after the first store would see 4, 4.
        const uint8_t left = pairs[i];
        const uint8_t right = pairs[i + 1];
        pairs[i] = std::min(left, right);
        pairs[i + 1] = std::max(left, right);
    }
}

#if defined(__x86_64__)

// Low byte of each 16-bit lane the smaller of the pair, high byte the larger.
__m128i order_16_bytes(__m128i pairs) {
    // One lane worked through: bytes 9, 4 load as 0x0409 and swap to 0x0904; the minimum is
    // 0x0404, the maximum 0x0909, and the result 0x0904 is bytes 4, 9.
    const __m128i swapped = _mm_or_si128(_mm_slli_epi16(pairs, 8), _mm_srli_epi16(pairs, 8));
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    return _mm_or_si128(_mm_and_si128(low_bytes, _mm_min_epu8(pairs, swapped)),
                        _mm_andnot_si128(low_bytes, _mm_max_epu8(pairs, swapped)));
}

void order_pairs_sse2(uint8_t* pairs) {
    // A multiple of 16 needs no tail loop. The loads are unaligned ones because odd parity starts
    // at offset 1.
    static_assert(pair_bytes % 16 == 0);
    for (int i = 0; i < pair_bytes; i += 16) {
        auto* at = reinterpret_cast<__m128i*>(pairs + i);
        _mm_storeu_si128(at, order_16_bytes(_mm_loadu_si128(at)));
    }
}

__attribute__((target("avx2"))) void order_pairs_avx2(uint8_t* pairs) {
    static_assert(pair_bytes % 32 == 0);
    // The blend takes the maximum where a mask byte's top bit is set, here in the odd bytes.
    const __m256i high_bytes = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
    for (int i = 0; i < pair_bytes; i += 32) {
        auto* at = reinterpret_cast<__m256i*>(pairs + i);
        const __m256i bytes = _mm256_loadu_si256(at);
        const __m256i swapped =
            _mm256_or_si256(_mm256_slli_epi16(bytes, 8), _mm256_srli_epi16(bytes, 8));
        _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_min_epu8(bytes, swapped),
                                                   _mm256_max_epu8(bytes, swapped), high_bytes));
    }
}

__attribute__((target("avx512f,avx512bw"))) void order_pairs_avx512(uint8_t* pairs) {
    static_assert(pair_bytes % 64 == 0);
    // Within each 16-byte lane, as the byte shuffle works: byte 2 i + 1 to 2 i and back.
    alignas(64) std::array<uint8_t, 64> other_of_pair{};
    for (std::size_t i = 0; i < other_of_pair.size(); ++i)
        other_of_pair[i] = static_cast<uint8_t>((i & 15) ^ 1);
    const __m512i swap_in_pairs = _mm512_load_si512(other_of_pair.data());
    // Bit n stands for byte n: the odd bytes get the maximum, the even ones keep the minimum.
    const auto high_bytes = static_cast<__mmask64>(0xAAAAAAAAAAAAAAAA);
    for (int i = 0; i < pair_bytes; i += 64) {
        const __m512i bytes = _mm512_loadu_si512(pairs + i);
        const __m512i swapped = _mm512_shuffle_epi8(bytes, swap_in_pairs);
        _mm512_storeu_si512(pairs + i, _mm512_mask_max_epu8(_mm512_min_epu8(bytes, swapped),
                                                            high_bytes, bytes, swapped));
    }
}

#endif

void order_pairs(uint8_t* pairs, vga::CodePath code_path) {
#if defined(__x86_64__)
    // Tested before has_avx2, so this path gets its own kernel whatever has_avx2 says of it.
    if (code_path == vga::CodePath::avx512) return order_pairs_avx512(pairs);
    if (vga::has_avx2(code_path)) return order_pairs_avx2(pairs);
    if (code_path == vga::CodePath::sse2) return order_pairs_sse2(pairs);
#endif
    (void)code_path;
    order_pairs_portable(pairs);
}

} // namespace

bool draw_pass_fast(SortWipe& wipe, vga::Machine& machine, vga::CodePath code_path) {
    if (wipe.passes == SortWipe::pass_count) return false;
    ++wipe.passes;
    order_pairs(machine.video_memory.data() + wipe.sort_parity, code_path);
    wipe.sort_parity ^= 1;
    // Black fed in at the edges, as in the plain pass.
    for (int y = 0; y < vga::screen_height; ++y) {
        // For row 0 the offset wraps to 65,535. Later passes carry the 0 to lower offsets and the
        // 255 to higher ones.
        machine.vram(static_cast<uint16_t>(320 * y - 1)) = 0;
        machine.vram(static_cast<uint16_t>(320 * y)) = 255;
    }
    for (int j = 0; j < vga::screen_width / 2; ++j) {
        machine.vram(static_cast<uint16_t>(SortWipe::bottom_row + 2 * j)) = 255;
        machine.vram(static_cast<uint16_t>(SortWipe::bottom_row + 2 * j + 1)) = 0;
    }
    return true;
}

} // namespace intro
