#pragma once

#include "display/code_path.h"
#include "display/machine.h"
#include "intro/smear.h"

#include <array>
#include <cstdint>

namespace intro {

// Which 256-byte blocks of video_memory may hold a non-zero byte. A block whose inputs are all
// zero stays zero, so the fast pass skips it; the circles leave a quarter of the picture black
// and the smear fades to black after 47 passes.
struct SmearBlocks {
    static constexpr int block_bytes = 256;
    std::array<uint8_t, 65536 / block_bytes> live{};
    // The blocks the next pass has to look at: every live block's inputs lie within them.
    int first_block = 0;
    int end_block = 0;
};

// The same pass as Smear::draw_pass along a fast path. The first pass reads the flags from
// video_memory; later passes trust what the previous pass left, so between passes nothing but
// these passes may write video_memory (as in the intro's run).
bool draw_pass_fast(Smear& smear, SmearBlocks& blocks, vga::Machine& machine,
                    vga::CodePath code_path);

} // namespace intro
