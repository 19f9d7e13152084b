#pragma once

#include "display/code_path.h"
#include "display/machine.h"
#include "intro/circles.h"

#include <array>
#include <cstdint>

namespace intro {

// The ring values laid out for the fast frame: entry (r, c) is the ring value of
// square_table[r] + square_table[c], so the rings along one screen row are a run of bytes and
// a pixel is the sum of two such runs. Covers every sum the squares can form, so the hot loop
// has no branch.
struct RingRows {
    static constexpr int size = 320;
    std::array<uint8_t, size * size> rows{};

    RingRows();

    const uint8_t* row(int square_index) const {
        return rows.data() + static_cast<std::size_t>(size * square_index);
    }
};

// The ring rows every run reads, built on first use: they never change.
const RingRows& shared_ring_rows();

// The same frame as Circles::draw_frame along a fast path.
bool draw_frame_fast(Circles& circles, vga::Machine& machine, const RingRows& rings,
                     vga::CodePath code_path);

} // namespace intro
