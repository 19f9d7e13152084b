#pragma once

#include "player/session/demo.h"

#include <memory>
#include <optional>

namespace player {

// A program and its machine, pulled forward to whichever boundary a viewer wants.
class Playback {
  public:
    explicit Playback(const Demo& demo, vga::CodePath code_path = vga::fastest_code_path())
        : demo_(&demo), program_(demo.make(code_path)) {}

    // Computes up to boundary `number`, or to the program's end when it has fewer.
    std::optional<vga::FrameInfo> seek(int number) {
        while (!ended_ && (!current_ || current_->number < number)) step();
        return current_;
    }
    // Computes every remaining boundary; the machine then holds what the program left.
    void run_to_end() {
        while (!ended_) step();
    }

    const vga::Machine& machine() const { return *machine_; }
    std::optional<vga::FrameInfo> current() const { return current_; }
    bool ended() const { return ended_; }
    int computed() const { return current_ ? current_->number : 0; }
    const Demo& demo() const { return *demo_; }

  private:
    void step() {
        if (auto frame = program_->advance(*machine_)) {
            current_ = frame;
        } else {
            ended_ = true;
        }
    }

    const Demo* demo_;
    std::unique_ptr<vga::Program> program_;
    // 64 KiB and more: on the heap, so that a small stack limit is no limit to the player.
    std::unique_ptr<vga::Machine> machine_ = std::make_unique<vga::Machine>();
    std::optional<vga::FrameInfo> current_;
    bool ended_ = false;
};

} // namespace player
