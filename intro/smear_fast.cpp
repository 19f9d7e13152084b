#include "intro/smear_fast.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace intro {

namespace {

constexpr int block_bytes = SmearBlocks::block_bytes;
constexpr int visible_blocks = vga::visible_bytes / block_bytes;
static_assert(vga::visible_bytes % block_bytes == 0);

// Block b reads itself and offsets 319 to 321 further on, which lie in the blocks from
// b + first_below to b + last_below.
constexpr int first_below = 319 / block_bytes;
constexpr int last_below = (block_bytes - 1 + 321) / block_bytes;
static_assert(first_below >= 1);

bool inputs_live(const decltype(SmearBlocks::live)& live, std::size_t b) {
    uint8_t any = live[b];
    for (std::size_t below = first_below; below <= last_below; ++below) any |= live[b + below];
    return any != 0;
}

// A block step computes one block of the pass in place and says whether any new byte is
// non-zero. Every input lies at or after the block's own bytes, as in the plain pass.
template <class BlockStep>
[[gnu::always_inline]] inline void smear_pass(SmearBlocks& blocks, uint8_t* memory,
                                              BlockStep block_step) {
    auto& live = blocks.live;
    int lowest_live = visible_blocks;
    int highest_live = -1;
    // In increasing order: when block b is computed, the flags of the blocks below it still
    // describe the previous pass. Hidden blocks are never written.
    for (int b = blocks.first_block; b < blocks.end_block; ++b) {
        const auto at = static_cast<std::size_t>(b);
        if (!inputs_live(live, at)) continue; // stays zero
        live[at] = block_step(memory + at * block_bytes);
        if (live[at] != 0) {
            lowest_live = std::min(lowest_live, b);
            highest_live = b;
        }
    }
    for (std::size_t b = visible_blocks; b < live.size(); ++b) {
        if (live[b] != 0) highest_live = visible_blocks - 1;
    }
    blocks.first_block = std::max(0, lowest_live - last_below);
    blocks.end_block = highest_live + 1;
}

bool smear_block_portable(uint8_t* block) {
    std::array<uint8_t, block_bytes> out{};
    for (int i = 0; i < block_bytes; ++i) {
        const auto sum = static_cast<uint8_t>(block[i] + block[i + 319] + block[i + 320] +
                                              block[i + 321]); // the sum wraps at 8 bits
        out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(sum >> 2);
    }
    std::memcpy(block, out.data(), out.size());
    return std::any_of(out.begin(), out.end(), [](uint8_t value) { return value != 0; });
}

#if defined(__x86_64__)

// Byte lanes wrap at 8 bits like the sum; the 16-bit shift spills two bits of each high byte
// into its neighbour, which the mask clears.
bool smear_block_sse2(uint8_t* block) {
    __m128i any = _mm_setzero_si128();
    for (int i = 0; i < block_bytes; i += 16) {
        auto load = [&](int offset) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + offset));
        };
        const __m128i sum =
            _mm_add_epi8(_mm_add_epi8(load(0), load(319)), _mm_add_epi8(load(320), load(321)));
        const __m128i out = _mm_and_si128(_mm_srli_epi16(sum, 2), _mm_set1_epi8(0x3F));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + i), out);
        any = _mm_or_si128(any, out);
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
}

__attribute__((target("avx2"))) bool smear_block_avx2(uint8_t* block) {
    __m256i any = _mm256_setzero_si256();
    for (int i = 0; i < block_bytes; i += 32) {
        auto load = [&](int offset) __attribute__((target("avx2"))) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + i + offset));
        };
        const __m256i sum = _mm256_add_epi8(_mm256_add_epi8(load(0), load(319)),
                                            _mm256_add_epi8(load(320), load(321)));
        const __m256i out = _mm256_and_si256(_mm256_srli_epi16(sum, 2), _mm256_set1_epi8(0x3F));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i), out);
        any = _mm256_or_si256(any, out);
    }
    return _mm256_testz_si256(any, any) == 0;
}

void smear_pass_sse2(SmearBlocks& blocks, uint8_t* memory) {
    smear_pass(blocks, memory, smear_block_sse2);
}

__attribute__((target("avx2"))) void smear_pass_avx2(SmearBlocks& blocks, uint8_t* memory) {
    smear_pass(blocks, memory, smear_block_avx2);
}

#endif

void smear_pass_portable(SmearBlocks& blocks, uint8_t* memory) {
    smear_pass(blocks, memory, smear_block_portable);
}

// Before the first pass: every visible block is computed in it, which sets its flag; the
// hidden blocks, read below the bottom row and never written, are looked at once.
void start_flags(SmearBlocks& blocks, const vga::Machine& machine) {
    std::fill(blocks.live.begin(), blocks.live.begin() + visible_blocks, uint8_t{1});
    for (std::size_t b = visible_blocks; b < blocks.live.size(); ++b) {
        const uint8_t* block = machine.video_memory.data() + b * block_bytes;
        blocks.live[b] = std::any_of(block, block + block_bytes, [](uint8_t v) { return v != 0; });
    }
    blocks.first_block = 0;
    blocks.end_block = visible_blocks;
}

} // namespace

bool draw_pass_fast(Smear& smear, SmearBlocks& blocks, vga::Machine& machine,
                    vga::CodePath code_path) {
    if (smear.passes == Smear::pass_count) return false;
    if (smear.passes == 0) start_flags(blocks, machine);
    ++smear.passes;
    uint8_t* memory = machine.video_memory.data();
#if defined(__x86_64__)
    if (vga::has_avx2(code_path)) {
        smear_pass_avx2(blocks, memory);
        return true;
    }
    if (code_path == vga::CodePath::sse2) {
        smear_pass_sse2(blocks, memory);
        return true;
    }
#endif
    (void)code_path;
    smear_pass_portable(blocks, memory);
    return true;
}

} // namespace intro
