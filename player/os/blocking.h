#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace player {

// Waits that give way to a stop signal: each throws Interrupted as soon as a StopSignals has
// noted one, also when it came before the wait began.

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT) or `timeout_ms` has passed (-1:
// for ever); the events that came, 0 when the time ran out.
short wait_for(int fd, short events, int timeout_ms = -1);

// Sleeps for `milliseconds`, or less when a stop signal arrives.
void pause_for(int milliseconds);

// Writes every byte to a file descriptor, waiting for a slow reader, retrying short writes. A
// failure throws Failure "cannot write WHAT: reason", except that EPIPE throws ReaderGone when
// the reader may leave. A descriptor that is not in non-blocking mode and may block (a pipe, a
// terminal, a device) is written a pipe's atomic size at a time once it is ready, so that no
// write blocks for long.
void write_all(int fd, std::span<const uint8_t> bytes, const std::string& what,
               bool reader_may_leave = false);

} // namespace player
