#pragma once

#include "player/session/demo.h"

#include <memory>
#include <optional>
#include <vector>

namespace player {

// A program and its machine, brought to whichever boundary a viewer wants, backwards too: the
// state at every `snapshot_interval`-th boundary is kept as the run passes it, and a seek back
// goes on from the nearest one before it (or from the start).
class Playback {
  public:
    static constexpr int snapshot_interval = 64;

    explicit Playback(const Demo& demo, vga::CodePath code_path = vga::fastest_code_path());

    // Computes up to boundary `number`, or to the program's end when it has fewer.
    std::optional<vga::FrameInfo> seek(int number);
    // Computes every remaining boundary; the machine then holds what the program left.
    void run_to_end();

    const vga::Machine& machine() const { return *machine_; }
    std::optional<vga::FrameInfo> current() const { return current_; }
    bool ended() const { return ended_; }
    int computed() const { return current_ ? current_->number : 0; }
    // The furthest boundary reached, before any seek back.
    int furthest() const { return furthest_; }
    const Demo& demo() const { return *demo_; }

  private:
    struct Snapshot {
        std::unique_ptr<vga::Program> program;
        vga::FrameInfo frame;
    };

    void step();
    void go_back_before(int number);

    const Demo* demo_;
    vga::CodePath code_path_;
    std::unique_ptr<vga::Program> program_;
    // 64 KiB and more: on the heap, so that a small stack limit is no limit to the player.
    std::unique_ptr<vga::Machine> machine_ = std::make_unique<vga::Machine>();
    std::optional<vga::FrameInfo> current_;
    bool ended_ = false;
    int furthest_ = 0;
    // The state at boundary snapshot_interval * (k + 1) at index k, kept as far as the run got.
    std::vector<Snapshot> snapshots_;
    // Their machines, index for index, in one block reserved for the whole run at the start.
    std::vector<vga::Machine> snapshot_machines_;
};

} // namespace player
