#pragma once

#include <csignal>

namespace player {

// While one lives, SIGINT and SIGTERM only note themselves, for a loop to clean up and end with
// 128 + the signal; there is no SA_RESTART, so a blocked write returns. The actions from before
// come back when it goes.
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

} // namespace player
