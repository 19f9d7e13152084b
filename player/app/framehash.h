#pragma once

#include "display/program.h"
#include "player/export/frame_sink.h"

#include <array>
#include <cstdint>
#include <string>

namespace player {

using Sha256 = std::array<uint8_t, 32>;

std::string hex(const Sha256& digest);

// Of the 64,000 visible palette indices.
Sha256 index_hash(const vga::Machine& machine);
// Of the visible picture as 64,000 triples of 6-bit red, green and blue.
Sha256 rgb_hash(const vga::Machine& machine);
// Of the 4,000 bytes of the text screen.
Sha256 text_hash(const vga::Machine& machine);

// "N PHASE INDEX_SHA256 RGB_SHA256"
std::string frame_line(const vga::Machine& machine, const vga::FrameInfo& frame);
// "text TEXT_SHA256"
std::string text_line(const vga::Machine& machine);

// --framehash: prints frame_line for each boundary and text_line at the end on standard output.
class FramehashSink final : public FrameSink {
  public:
    void boundary(const vga::Machine& machine, const vga::FrameInfo& frame) override;
    void end(const vga::Machine& machine) override;
    void finish() override {}

    // The program's exit status once it has ended, else 0.
    int exit_status() const { return exit_status_; }

  private:
    int exit_status_ = 0;
};

} // namespace player
