/*
 * Runs jobs on threads in two ways. WorkerPool queues each task twice, in waiting_ for the workers
 * to take and in pending_ for the caller to wait for in order, so a task that ends early is kept
 * until its turn. SharedWork hands out the numbers of a single job to its workers and the caller
 * alike, and its run returns when the last has ended. In both, one mutex guards the queues and
 * counters and is released while a job runs.
 */
#include "player/os/worker_pool.h"

#include "player/os/stop_signals.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sched.h>
#include <system_error>

namespace player {

namespace {

// What the workers of one pool may take together.
constexpr std::size_t worker_memory_bytes = std::size_t{512} << 20;
// How often a wait looks whether a stop signal has come.
constexpr auto look_interval = std::chrono::milliseconds(10);

// While one lives, threads made by this one start with every signal blocked that is not the
// sign of a fault in the thread itself.
class WorkerSignalMask {
  public:
    // A new thread inherits the mask of the one that makes it, so the mask is set around the
    // making and put back after it.
    WorkerSignalMask() {
        sigset_t blocked;
        sigfillset(&blocked);
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
            sigdelset(&blocked, fault);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
    }
    ~WorkerSignalMask() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    WorkerSignalMask(const WorkerSignalMask&) = delete;
    WorkerSignalMask& operator=(const WorkerSignalMask&) = delete;

  private:
    sigset_t previous_{};
};

} // namespace

int available_cores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // Counts the cores that the process's affinity allows, which can be fewer than the machine
    // has.
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

int workers_for(std::size_t bytes_per_worker) {
    // At 100 MiB each, 5 fit in the 512 MiB, so 4 cores give 4 workers and 8 cores give 5. At 600
    // MiB none fits, and the clamp still gives 1.
    const std::size_t fit = worker_memory_bytes / std::max<std::size_t>(1, bytes_per_worker);
    return static_cast<int>(std::clamp<std::size_t>(fit, 1, available_cores()));
}

WorkerPool::WorkerPool(int threads) {
    const WorkerSignalMask mask;
    try {
        for (int worker = 0; worker < threads; ++worker)
            threads_.emplace_back([this, worker] { work(worker); });
    } catch (const std::system_error&) {
        // Fewer threads than asked (a limit on processes or memory): those made do the work.
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    work_added_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::run(Task& task, int worker) {
    try {
        task.run(worker);
    } catch (...) {
        // Kept for wait_oldest, as an exception that left the thread would end the program.
        task.failure = std::current_exception();
    }
}

void WorkerPool::work(int worker) {
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::unique_lock lock(mutex_);
            work_added_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            task = std::move(waiting_.front());
            waiting_.pop_front();
        }
        run(*task, worker);
        {
            const std::lock_guard lock(mutex_);
            // Set under the lock, so that a waiter cannot test it and fall asleep between the
            // change and the notification.
            task->done = true;
        }
        work_done_.notify_all();
    }
}

void WorkerPool::add(Job job) {
    auto task = std::make_shared<Task>();
    task->run = std::move(job);
    // Without workers the caller runs the job here as worker 0, and it is queued already done, so
    // that waiting works the same.
    if (threads_.empty()) {
        run(*task, 0);
        task->done = true;
        const std::lock_guard lock(mutex_);
        pending_.push_back(std::move(task));
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        pending_.push_back(task);
        waiting_.push_back(std::move(task));
    }
    work_added_.notify_one();
}

std::size_t WorkerPool::pending() const {
    const std::lock_guard lock(mutex_);
    return pending_.size();
}

bool WorkerPool::oldest_done() const {
    const std::lock_guard lock(mutex_);
    return !pending_.empty() && pending_.front()->done;
}

void WorkerPool::wait_oldest() {
    std::shared_ptr<Task> task;
    while (!task) {
        // Looked at before each wait of at most 10 ms, so a stop signal ends the wait even when
        // the job goes on. The task then stays pending.
        check_interrupted();
        std::unique_lock lock(mutex_);
        if (pending_.empty()) return;
        if (work_done_.wait_for(lock, look_interval, [this] { return pending_.front()->done; })) {
            task = std::move(pending_.front());
            pending_.pop_front();
        }
    }
    // The task has already left pending_, so after a failure the next call waits for the one after
    // it.
    if (task->failure) std::rethrow_exception(task->failure);
}

SharedWork::SharedWork(int threads) {
    const WorkerSignalMask mask;
    try {
        for (int worker = 0; worker < threads; ++worker) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked: the caller takes what they do not.
    }
}

SharedWork::~SharedWork() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void SharedWork::take_jobs(std::unique_lock<std::mutex>& lock) {
    while (job_ != nullptr && next_ < count_) {
        const std::function<void(int)>& job = *job_;
        // The number is taken and counted as running under the same lock, so no two threads get
        // the same one and run cannot miss one that has begun.
        const int number = next_++;
        ++running_;
        lock.unlock();
        job(number);
        lock.lock();
        --running_;
    }
    if (running_ == 0) ended_.notify_all();
}

void SharedWork::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        started_.wait(lock, [this] { return stopping_ || (job_ != nullptr && next_ < count_); });
        if (stopping_) return;
        take_jobs(lock);
    }
}

void SharedWork::run(int count, const std::function<void(int)>& job) {
    std::unique_lock lock(mutex_);
    // Only the address is kept: the caller's function outlives its use because run returns after
    // the last job has ended.
    job_ = &job;
    count_ = count;
    next_ = 0;
    // A single job is left to the caller, which spares waking the workers.
    if (count > 1) started_.notify_all();
    take_jobs(lock);
    // take_jobs comes back once no number is left to take, so nothing running means that all have
    // ended.
    ended_.wait(lock, [this] { return running_ == 0; });
    // Cleared so that a worker that wakes late finds no job and sleeps on.
    job_ = nullptr;
}

} // namespace player
