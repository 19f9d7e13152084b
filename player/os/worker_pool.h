#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace player {

// The processor cores this process may run on.
int available_cores();

// How many workers to run side by side when each needs `bytes` of memory of its own: every
// core, as long as together they keep within a bound a person's machine can spare.
int workers_for(std::size_t bytes_per_worker);

// Jobs run side by side on threads of their own and are waited for in the order they were
// added, so that what they make is written in order. Each job is told which worker runs it (from
// 0 to threads - 1), so that it can use that worker's own buffers.
//
// The workers block the signals that ask a program to stop: those reach the thread that waits,
// and every wait gives way to them within a few milliseconds (it throws Interrupted). A job that
// throws has its exception thrown again by the wait for it. Destroying the pool drops the jobs
// not yet begun and waits for the running ones, which take milliseconds. Where no thread can be
// made, each job runs when it is added.
class WorkerPool {
  public:
    using Job = std::function<void(int worker)>;

    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void add(Job job);
    // Jobs added and not yet waited for.
    std::size_t pending() const;
    // Whether the oldest of them has ended; false when none is pending.
    bool oldest_done() const;
    // Waits for the oldest pending job; throws what it threw.
    void wait_oldest();

  private:
    struct Task {
        Job run;
        bool done = false;
        std::exception_ptr failure;
    };

    void work(int worker);
    static void run(Task& task, int worker);

    mutable std::mutex mutex_;
    std::condition_variable work_added_;
    std::condition_variable work_done_;
    std::deque<std::shared_ptr<Task>> waiting_; // not yet begun
    std::deque<std::shared_ptr<Task>> pending_; // not yet waited for, in the order added
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Numbered jobs run by threads of its own and the calling one, each job by whichever comes for
// it first, so that a run ends once its jobs have, even while a worker still waits for a core:
// for work split in parts that must all be done before the caller goes on. The workers block
// the signals that ask a program to stop, as a pool's do.
class SharedWork {
  public:
    explicit SharedWork(int threads);
    ~SharedWork();
    SharedWork(const SharedWork&) = delete;
    SharedWork& operator=(const SharedWork&) = delete;

    // Runs job(0) to job(count - 1), each once, and returns when all have ended. A job throws
    // nothing.
    void run(int count, const std::function<void(int)>& job);

  private:
    void work();
    // Runs jobs of the current run while any is left; the lock is held between them.
    void take_jobs(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable ended_;
    const std::function<void(int)>* job_ = nullptr; // of the current run, none between runs
    int count_ = 0;
    int next_ = 0;
    int running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace player
