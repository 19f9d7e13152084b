#pragma once

#include <csignal>

namespace player {

// While one lives, SIGINT and SIGTERM only note themselves, for a loop to clean up and end with
// signal_status(signal); there is no SA_RESTART, so a blocked write returns. The actions from
// before come back when it goes.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked to stop, or 0.
    static int received();

  private:
    struct sigaction previous_interrupt_ {};
    struct sigaction previous_terminate_ {};
};

// Throws Interrupted once a StopSignals has noted a signal.
void check_interrupted();

} // namespace player
