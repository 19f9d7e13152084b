// Work side by side, finished in the order it was added.

#include "player/os/in_order.h"
#include "player/os/worker_pool.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct Slot {
    int value = -1;
};

// Later jobs end first, yet every slot is finished in the order its job was added, and no slot
// is filled again before it was finished.
TEST(InOrder, FinishesInTheOrderAdded) {
    for (const int workers : {1, 3, 8}) {
        SCOPED_TRACE(workers);
        std::vector<int> finished;
        player::InOrder<Slot> work(workers, std::vector<Slot>(4), [&finished](Slot& slot) {
            finished.push_back(slot.value);
            slot.value = -1;
        });
        for (int job = 0; job < 40; ++job) {
            work.add([job](Slot& slot, int worker) {
                ASSERT_EQ(slot.value, -1) << "a slot filled before it was finished";
                ASSERT_GE(worker, 0);
                ASSERT_LT(worker, 8);
                std::this_thread::sleep_for(std::chrono::microseconds((40 - job) % 7 * 300));
                slot.value = job;
            });
        }
        work.drain();
        ASSERT_EQ(finished.size(), 40U);
        for (int job = 0; job < 40; ++job) EXPECT_EQ(finished[static_cast<std::size_t>(job)], job);
    }
}

// A job's exception comes out of the wait for it, in its turn; the jobs before it are finished.
TEST(InOrder, ThrowsWhatAJobThrewInItsTurn) {
    std::vector<int> finished;
    player::InOrder<Slot> work(4, std::vector<Slot>(8),
                               [&finished](Slot& slot) { finished.push_back(slot.value); });
    for (int job = 0; job < 6; ++job) {
        work.add([job](Slot& slot, int) {
            if (job == 3) throw std::runtime_error("job 3");
            slot.value = job;
        });
    }
    EXPECT_THROW(work.drain(), std::runtime_error);
    EXPECT_EQ(finished, (std::vector<int>{0, 1, 2}));
}

// Every job of every run is done once before the run returns, by the workers or the caller
// itself, which does them all where it has no workers.
TEST(SharedWork, RunsEveryJobOnceBeforeReturning) {
    for (const int workers : {0, 3}) {
        SCOPED_TRACE(workers);
        player::SharedWork work(workers);
        for (const int count : {0, 1, 2, 9}) {
            SCOPED_TRACE(count);
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            std::atomic<int> on_caller{0};
            const auto caller = std::this_thread::get_id();
            work.run(count, [&](int job) {
                std::this_thread::sleep_for(std::chrono::microseconds(job % 3 * 400));
                if (std::this_thread::get_id() == caller) ++on_caller;
                ++runs[static_cast<std::size_t>(job)];
            });
            for (const std::atomic<int>& done : runs) EXPECT_EQ(done.load(), 1);
            if (workers == 0) {
                EXPECT_EQ(on_caller.load(), count);
            }
        }
    }
}

// Destroying a pool with work pending drops what has not begun and waits for what runs.
TEST(WorkerPool, EndsWithWorkPending) {
    const auto start = std::chrono::steady_clock::now();
    {
        player::WorkerPool pool(2);
        for (int job = 0; job < 1000; ++job)
            pool.add([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_GE(player::available_cores(), 1);
    EXPECT_GE(player::workers_for(std::size_t{1} << 40), 1);
    EXPECT_LE(player::workers_for(1), player::available_cores());
}

} // namespace
