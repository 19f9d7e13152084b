#pragma once

#include "player/os/worker_pool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace player {

// Work done side by side and finished in order: each job fills a slot of its own on a worker
// (told which worker runs it, for that worker's own buffers), and `finish` is called on the
// adding thread for every slot in the order the jobs were added (to write what they made). A
// slot is filled again only after it was finished, so a job never waits on another's memory.
template <class Slot> class InOrder {
  public:
    using Make = std::function<void(Slot& slot, int worker)>;

    InOrder(int workers, std::vector<Slot> slots, std::function<void(Slot&)> finish)
        : slots_(std::move(slots)), finish_(std::move(finish)), pool_(workers) {}

    // Starts `make` on the next slot, first finishing the oldest when every slot is taken.
    void add(Make make) {
        if (pool_.pending() == slots_.size()) finish_oldest();
        Slot& slot = slots_[added_ % slots_.size()];
        ++added_;
        pool_.add([&slot, make = std::move(make)](int worker) { make(slot, worker); });
    }

    // Finishes every slot still pending.
    void drain() {
        while (pool_.pending() > 0) finish_oldest();
    }

  private:
    void finish_oldest() {
        Slot& slot = slots_[(added_ - pool_.pending()) % slots_.size()];
        pool_.wait_oldest();
        finish_(slot);
    }

    std::vector<Slot> slots_; // outlives the pool, whose workers fill them
    std::function<void(Slot&)> finish_;
    std::size_t added_ = 0;
    WorkerPool pool_;
};

} // namespace player
