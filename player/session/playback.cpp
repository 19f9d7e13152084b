/*
 * Steps a program forward boundary by boundary; going back restores a kept program and machine,
 * then steps forward again. The program, the machine and the current frame must change together,
 * as each step continues from all three.
 */
#include "player/session/playback.h"

#include <algorithm>

namespace player {

Playback::Playback(const Demo& demo, vga::CodePath code_path)
    : demo_(&demo), code_path_(code_path), program_(demo.make(code_path)) {
    const auto count = static_cast<std::size_t>(demo.boundary_count / snapshot_interval);
    snapshots_.reserve(count);
    snapshot_machines_.reserve(count);
}

std::optional<vga::FrameInfo> Playback::seek(int number) {
    // Once ended, the machine holds what the program left, so even the last boundary has to be
    // computed again.
    if (current_ && (number < current_->number || (ended_ && number <= current_->number)))
        go_back_before(number);
    while (!ended_ && (!current_ || current_->number < number)) step();
    return current_;
}

void Playback::run_to_end() {
    while (!ended_) step();
}

void Playback::step() {
    if (auto frame = program_->advance(*machine_)) {
        current_ = frame;
        furthest_ = std::max(furthest_, frame->number);
        const auto kept = static_cast<std::size_t>(frame->number / snapshot_interval);
        // Boundaries passed again after a seek back are not kept twice: with three snapshots, only
        // boundary 256 adds the fourth.
        if (frame->number % snapshot_interval == 0 && kept == snapshots_.size() + 1) {
            snapshots_.push_back({program_->clone(), *frame});
            snapshot_machines_.push_back(*machine_);
        }
    } else {
        ended_ = true;
    }
}

// Goes back to the latest kept state at or before `number`, or to the start.
void Playback::go_back_before(int number) {
    ended_ = false;
    const std::size_t before = std::min(
        static_cast<std::size_t>(std::max(number, 0) / snapshot_interval), snapshots_.size());
    if (before == 0) {
        program_ = demo_->make(code_path_);
        machine_ = std::make_unique<vga::Machine>();
        current_.reset();
        return;
    }
    const Snapshot& kept = snapshots_[before - 1];
    *machine_ = snapshot_machines_[before - 1];
    // Cloned again, so that running on leaves the snapshot unchanged for later seeks.
    program_ = kept.program->clone();
    current_ = kept.frame;
}

} // namespace player
