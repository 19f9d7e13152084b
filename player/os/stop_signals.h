#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>

namespace player {

// While one lives, the signals that ask a program to stop (INT, TERM, HUP, QUIT, USR1, USR2,
// ALRM, XCPU and XFSZ) only note themselves, for the program to clean up and end with
// signal_status(signal). There is no SA_RESTART, so a blocked call returns, and wake_fd()
// becomes readable for good, so that a wait that polls it returns at once, even for a signal
// that came just before the wait began.
//
// A program stuck where it cannot look (inside a library waiting on a frozen X server) is ended
// by a watchdog `grace` after the first signal, or at once on a second one: it undoes what
// last_resort holds (temporary files, children, a terminal to restore) and exits with
// signal_status(signal).
class StopSignals {
  public:
    static constexpr auto grace = std::chrono::milliseconds(2000);

    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked to stop, or 0.
    static int received();
    // Readable once a stop signal has arrived; -1 while no StopSignals lives.
    static int wake_fd();

  private:
    std::thread watchdog_;
};

// Throws Interrupted once a StopSignals has noted a signal.
void check_interrupted();

// What the watchdog undoes before it ends a stuck program. Each is added while it exists and
// removed once it is dealt with the ordinary way.
namespace last_resort {

void add_file(const std::string& path);   // removed
void add_folder(const std::string& path); // removed with what it holds
void add_child(pid_t process_group);      // killed
void forget(const std::string& path);
void forget_child(pid_t process_group);
// Called first; at most one at a time (the terminal to restore).
void set_hook(std::function<void()> hook);

} // namespace last_resort

} // namespace player
