/*
 * Turns stop signals into a noted number and a readable pipe, with a watchdog thread behind them.
 * The handler writes to the wake pipe, which wakes the watchdog as well as the program's own
 * waits; the watchdog then gives the program its grace before it undoes what last_resort lists and
 * exits. A second pipe tells the watchdog to leave when the StopSignals is destroyed. The state is
 * global, so one StopSignals at a time is what it can serve.
 */
#include "player/os/stop_signals.h"

#include "player/os/exit_status.h"
#include "player/os/failure.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace player {

namespace {

constexpr std::array<int, 9> stop_signals{SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                                          SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ};

// A signal handler can reach only global state: the signal, and the pipe it wakes waits with.
volatile std::sig_atomic_t received_signal = 0;
// Stops at 2, as the watchdog asks only whether a second signal came.
volatile std::sig_atomic_t signal_count = 0;
int wake_read_fd = -1;
int wake_write_fd = -1;
std::array<struct sigaction, stop_signals.size()> previous_actions{};

void note_signal(int signal) {
    // The handler may interrupt code that is about to read errno, and write can change it.
    const int saved_errno = errno;
    if (received_signal == 0) received_signal = signal;
    if (signal_count < 2) signal_count = signal_count + 1;
    const char byte = 0;
    // The byte is not read back here, so the pipe stays readable. Once the pipe is full the write
    // fails at once, which loses nothing.
    [[maybe_unused]] const auto written = ::write(wake_write_fd, &byte, 1);
    errno = saved_errno;
}

// What the watchdog undoes, kept by the threads that make it.
struct Undo {
    // Guards the fields below, except in end_stuck_program, which goes on without it if it must.
    std::mutex mutex;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<pid_t> children;
    std::function<void()> hook;
};

Undo& undo() {
    static Undo state;
    return state;
}

[[noreturn]] void end_stuck_program(int signal) {
    Undo& state = undo();
    // The stuck thread may hold the lock; what it guards is read all the same.
    const bool locked = state.mutex.try_lock();
    if (state.hook) state.hook();
    // A negative number sends the signal to the whole process group, so a child's own children end
    // too.
    for (const pid_t group : state.children) ::kill(-group, SIGKILL);
    for (const std::string& file : state.files) ::unlink(file.c_str());
    std::error_code ignored;
    for (const std::string& folder : state.folders) std::filesystem::remove_all(folder, ignored);
    if (locked) state.mutex.unlock();
    ::_exit(signal_status(signal));
}

void watch(int quit_fd) {
    std::array<pollfd, 2> fds{{{wake_read_fd, POLLIN, 0}, {quit_fd, POLLIN, 0}}};
    // The handler may run on this thread too and end poll with EINTR; the next round then finds
    // the wake pipe readable.
    while (::poll(fds.data(), fds.size(), -1) < 0 && errno == EINTR) {
    }
    if ((fds[1].revents & POLLIN) != 0) return;
    // A stop signal: the program has `grace` to end by itself, unless a second one comes.
    constexpr int look_ms = 50;
    pollfd quit{quit_fd, POLLIN, 0};
    for (int waited_ms = 0; waited_ms < StopSignals::grace.count() && signal_count < 2;
         waited_ms += look_ms) {
        // This poll is also the sleep between looks: 2000 ms of grace in steps of 50 ms makes 40
        // rounds, and a second signal is noticed within one of them.
        if (::poll(&quit, 1, look_ms) > 0) return;
    }
    end_stuck_program(received_signal);
}

int watchdog_quit_fd = -1;

} // namespace

StopSignals::StopSignals() {
    received_signal = 0;
    signal_count = 0;
    std::array<int, 2> wake{-1, -1};
    std::array<int, 2> quit{-1, -1};
    // Non-blocking, so that the handler cannot hang on a full pipe; closed on exec, so that
    // children do not inherit it.
    if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read_fd = wake[0];
        wake_write_fd = wake[1];
    }
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < stop_signals.size(); ++i)
        sigaction(stop_signals[i], &action, &previous_actions[i]);
    // The watchdog waits on the wake pipe, so without one it is not started, and signals are only
    // noted.
    if (wake_read_fd >= 0 && ::pipe2(quit.data(), O_CLOEXEC) == 0) {
        watchdog_quit_fd = quit[1];
        watchdog_ = std::thread([read_end = quit[0]] {
            watch(read_end);
            ::close(read_end);
        });
    }
}

StopSignals::~StopSignals() {
    // The watchdog polls the wake pipe, so it is ended and joined before that pipe is closed.
    if (watchdog_.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(watchdog_quit_fd, &byte, 1);
        watchdog_.join();
        ::close(watchdog_quit_fd);
        watchdog_quit_fd = -1;
    }
    // The former actions come back before the pipe is closed, so that note_signal does not write
    // to a closed descriptor.
    for (std::size_t i = 0; i < stop_signals.size(); ++i)
        sigaction(stop_signals[i], &previous_actions[i], nullptr);
    ::close(wake_read_fd);
    ::close(wake_write_fd);
    wake_read_fd = -1;
    wake_write_fd = -1;
}

int StopSignals::received() {
    return received_signal;
}

int StopSignals::wake_fd() {
    return wake_read_fd;
}

void check_interrupted() {
    if (StopSignals::received() != 0) throw Interrupted{StopSignals::received()};
}

namespace last_resort {

void add_file(const std::string& path) {
    const std::lock_guard lock(undo().mutex);
    undo().files.push_back(path);
}

void add_folder(const std::string& path) {
    const std::lock_guard lock(undo().mutex);
    undo().folders.push_back(path);
}

void add_child(pid_t process_group) {
    const std::lock_guard lock(undo().mutex);
    undo().children.push_back(process_group);
}

void forget(const std::string& path) {
    const std::lock_guard lock(undo().mutex);
    // A path may be a file or a folder, so both lists are searched; one that is in neither changes
    // nothing.
    std::erase(undo().files, path);
    std::erase(undo().folders, path);
}

void forget_child(pid_t process_group) {
    const std::lock_guard lock(undo().mutex);
    std::erase(undo().children, process_group);
}

void set_hook(std::function<void()> hook) {
    const std::lock_guard lock(undo().mutex);
    undo().hook = std::move(hook);
}

} // namespace last_resort

} // namespace player
