#include "player/os/stop_signals.h"

#include "player/os/failure.h"

namespace player {

namespace {

// A signal handler can reach only global state.
volatile std::sig_atomic_t received_signal = 0;

void note_signal(int signal) {
    received_signal = signal;
}

} // namespace

StopSignals::StopSignals() {
    received_signal = 0;
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_interrupt_);
    sigaction(SIGTERM, &action, &previous_terminate_);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previous_interrupt_, nullptr);
    sigaction(SIGTERM, &previous_terminate_, nullptr);
}

int StopSignals::received() {
    return received_signal;
}

void check_interrupted() {
    if (StopSignals::received() != 0) throw Interrupted{StopSignals::received()};
}

} // namespace player
