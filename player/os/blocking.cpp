/*
 * Waits and writes on descriptors so that a stop signal can cut them short. wait_for() polls the
 * caller's descriptor together with the StopSignals wake descriptor, and both pause_for() and
 * write_all() are built on it.
 */
#include "player/os/blocking.h"

#include "player/os/failure.h"
#include "player/os/stop_signals.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace player {

namespace {

// Whether a write of any size to `fd` can block for as long as its reader likes.
bool may_block(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) return false;
    struct stat status {};
    return fstat(fd, &status) != 0 || !S_ISREG(status.st_mode);
}

} // namespace

short wait_for(int fd, short events, int timeout_ms) {
    for (;;) {
        check_interrupted();
        // poll skips a negative descriptor, so for pause_for() just the wake descriptor and the
        // timeout count.
        std::array<pollfd, 2> fds{{{fd, events, 0}, {StopSignals::wake_fd(), POLLIN, 0}}};
        const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
        check_interrupted();
        if (ready > 0) return fds[0].revents;
        if (ready == 0) return 0;
        // After EINTR without a stop signal the wait starts again with its full timeout.
        if (errno != EINTR) return POLLERR;
    }
}

void pause_for(int milliseconds) {
    wait_for(-1, 0, milliseconds);
}

void write_all(int fd, std::span<const uint8_t> bytes, const std::string& what,
               bool reader_may_leave) {
    const bool bounded = may_block(fd);
    while (!bytes.empty()) {
        if (bounded) wait_for(fd, POLLOUT);
        // A pipe polls writable once PIPE_BUF bytes fit, so a chunk of that size does not block:
        // with 4096, 10000 bytes go as 4096, 4096 and 1808.
        const std::size_t chunk =
            bounded ? std::min<std::size_t>(bytes.size(), PIPE_BUF) : bytes.size();
        const ssize_t written = ::write(fd, bytes.data(), chunk);
        if (written < 0) {
            const int error = errno;
            // A file size limit also sends SIGXFSZ; the limit is what the person needs to know.
            if (error == EFBIG) throw Failure("cannot write " + what + ": " + std::strerror(error));
            check_interrupted();
            if (error == EINTR) continue;
            // Comes from a descriptor in non-blocking mode, which skipped the wait above.
            if (error == EAGAIN) {
                wait_for(fd, POLLOUT);
                continue;
            }
            if (error == EPIPE && reader_may_leave) throw ReaderGone{};
            throw Failure("cannot write " + what + ": " + std::strerror(error));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        check_interrupted();
    }
}

} // namespace player
