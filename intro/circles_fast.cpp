/*
 * Draws a circles frame by adding two runs of precomputed ring bytes for each screen row. The ring
 * table is built once and shared; draw_frame_fast first moves the counters and swings held in
 * Circles, then picks two table rows for each screen row and shifts where they start by the
 * swings. The addition goes through a function pointer chosen once a frame from the code path, and
 * its variants store the same bytes.
 */
#include "intro/circles_fast.h"

#include "intro/tables.h"

#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace intro {

namespace {

int square(int k) {
    return (k - 160) * (k - 160);
}

} // namespace

RingRows::RingRows() {
    // Bit 2 of floor(sqrt(n + 1)) for every sum of two squares, root kept by counting up.
    const int largest_sum = 2 * square(0);
    std::vector<uint8_t> ring_of_sum(static_cast<std::size_t>(largest_sum) + 1);
    int root = 0;
    for (int n = 0; n <= largest_sum; ++n) {
        while ((root + 1) * (root + 1) <= n + 1) ++root;
        // The entry is 0 or 4: n = 14 has root 3 and gives 0, n = 15 to 62 has roots 4 to 7 and
        // gives 4, and n = 63 has root 8 and gives 0 again.
        ring_of_sum[static_cast<std::size_t>(n)] = static_cast<uint8_t>(root & 4);
    }
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            rows[static_cast<std::size_t>(size * r + c)] =
                ring_of_sum[static_cast<std::size_t>(square(r) + square(c))];
        }
    }
}

const RingRows& shared_ring_rows() {
    static const RingRows rows;
    return rows;
}

namespace {

constexpr int window_width = Circles::window_right - Circles::window_left + 1;

// out[i] = a[i] + b[i] over the window's width.
using RowSum = void (*)(uint8_t* out, const uint8_t* a, const uint8_t* b);

void row_sum_portable(uint8_t* out, const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < window_width; ++i) out[i] = static_cast<uint8_t>(a[i] + b[i]);
}

#if defined(__x86_64__)

// The last vector overlaps the one before it and writes the same values again.
void row_sum_sse2(uint8_t* out, const uint8_t* a, const uint8_t* b) {
    auto sum_at = [&](int i) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(va, vb));
    };
    for (int i = 0; i + 16 <= window_width; i += 16) sum_at(i);
    // The window is 230 pixels wide, so the loop stops at 224 and this vector starts at 214.
    // Adding bytes 214 to 223 twice is harmless only because out never overlaps a or b.
    sum_at(window_width - 16);
}

__attribute__((target("avx2"))) void row_sum_avx2(uint8_t* out, const uint8_t* a,
                                                  const uint8_t* b) {
    auto sum_at = [&](int i) __attribute__((target("avx2"))) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_add_epi8(va, vb));
    };
    for (int i = 0; i + 32 <= window_width; i += 32) sum_at(i);
    sum_at(window_width - 32);
}

#endif

RowSum row_sum(vga::CodePath code_path) {
#if defined(__x86_64__)
    if (vga::has_avx2(code_path)) return row_sum_avx2;
    if (code_path == vga::CodePath::sse2) return row_sum_sse2;
#endif
    (void)code_path;
    return row_sum_portable;
}

} // namespace

bool draw_frame_fast(Circles& circles, vga::Machine& machine, const RingRows& rings,
                     vga::CodePath code_path) {
    // The test comes before any change, so calls after the last frame leave the state and the
    // screen alone.
    if (circles.frame_count == Circles::last_frame_count) return false;
    ++circles.frame_count;
    Circles::swing(circles.swing_a, circles.swing_a_step, -15, 20); // the bounds of the plain frame
    Circles::swing(circles.swing_b, circles.swing_b_step, -20, 15);
    const RowSum sum = row_sum(code_path);
    for (int y = 0; y < vga::screen_height; ++y) {
        const int phase_a = 41 + circles.swing_a - circles.swing_b + circles.frame_count + y;
        const int phase_b = 41 - circles.swing_a + circles.swing_b + circles.frame_count + y;
        const uint8_t* ring_a = rings.row(60 - circles.swing_b + y - wobble_table[phase_a & 255]);
        const uint8_t* ring_b = rings.row(60 - circles.swing_a + y + wobble_table[phase_b & 255]);
        // The swings shift the two runs in opposite directions: with both at 10, the pixel in
        // column 45 adds ring column 35 of one row and 55 of the other. The shifted runs must stay
        // inside the 320 bytes of a row.
        sum(machine.video_memory.data() + 320 * y + Circles::window_left,
            ring_a + Circles::window_left - circles.swing_a,
            ring_b + Circles::window_left + circles.swing_b);
    }
    return true;
}

} // namespace intro
