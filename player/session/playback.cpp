#include "player/session/playback.h"

namespace player {

Playback::Playback(const Demo& demo, vga::CodePath code_path)
    : demo_(&demo), code_path_(code_path), program_(demo.make(code_path)) {}

std::optional<vga::FrameInfo> Playback::seek(int number) {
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
        if (frame->number % snapshot_interval == 0 && !snapshots_.contains(frame->number)) {
            snapshots_.emplace(frame->number, Snapshot{std::make_unique<vga::Machine>(*machine_),
                                                       program_->clone(), *frame});
        }
    } else {
        ended_ = true;
    }
}

// Goes back to the latest kept state at or before `number`, or to the start.
void Playback::go_back_before(int number) {
    ended_ = false;
    auto later = snapshots_.upper_bound(number);
    if (later == snapshots_.begin()) {
        program_ = demo_->make(code_path_);
        machine_ = std::make_unique<vga::Machine>();
        current_.reset();
        return;
    }
    const Snapshot& kept = std::prev(later)->second;
    machine_ = std::make_unique<vga::Machine>(*kept.machine);
    program_ = kept.program->clone();
    current_ = kept.frame;
}

} // namespace player
