#include "player/terminal/terminal_session.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace player {

namespace {

constexpr std::string_view enter_escapes = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
// Ends a sixel or kitty image a signal may have cut short (ST: outside one, terminals ignore it).
constexpr std::string_view end_cut_image = "\x1b\\";
// Also ends a synchronized update a signal may have cut short, and resets colours.
constexpr std::string_view leave_escapes = "\x1b[?2026l\x1b[0m\x1b[?1049l";
constexpr std::string_view show_cursor = "\x1b[?25h";

constexpr std::array<int, 6> handled_signals{SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGWINCH, SIGPIPE};

// A signal handler can reach only global state: the flags it sets, and a pipe that wakes a
// sleeping viewer. One terminal session exists at a time.
volatile std::sig_atomic_t pending_stop = 0;
volatile std::sig_atomic_t pending_resize = 0;
int wake_read_fd = -1;
int wake_write_fd = -1;
std::array<struct sigaction, handled_signals.size()> saved_actions{};

void on_signal(int signal) {
    const int saved_errno = errno;
    if (signal == SIGWINCH) {
        pending_resize = 1;
    } else if (pending_stop == 0) {
        pending_stop = signal;
    }
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wake_write_fd, &byte, 1);
    errno = saved_errno;
}

void install_handlers() {
    for (std::size_t i = 0; i < handled_signals.size(); ++i) {
        struct sigaction action {};
        // SIGPIPE is ignored so that a vanished terminal shows as a failed write.
        action.sa_handler = handled_signals[i] == SIGPIPE ? SIG_IGN : on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: a blocked write returns when Ctrl+C arrives
        sigaction(handled_signals[i], &action, &saved_actions[i]);
    }
}

void restore_handlers() {
    for (std::size_t i = 0; i < handled_signals.size(); ++i)
        sigaction(handled_signals[i], &saved_actions[i], nullptr);
}

// Writes what it can, for restoring a terminal that may be gone.
void write_best_effort(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written == 0 || errno != EINTR) {
            return;
        }
    }
}

} // namespace

TerminalSize terminal_size() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return {80, 24, {}};
    return {size.ws_col, size.ws_row, {size.ws_xpixel, size.ws_ypixel}};
}

TerminalSession::TerminalSession() {
    pending_stop = 0;
    pending_resize = 0;
    std::array<int, 2> wake_pipe{-1, -1};
    if (::pipe2(wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read_fd = wake_pipe[0];
        wake_write_fd = wake_pipe[1];
    }
    install_handlers();
    // The terminal's input, which need not be standard input: its answers, and keys.
    if (const char* device = ::ttyname(STDOUT_FILENO); device != nullptr)
        input_fd_ = ::open(device, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (::tcgetattr(STDOUT_FILENO, &saved_modes_) == 0) {
        have_modes_ = true;
        termios modes = saved_modes_;
        modes.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN);
        modes.c_iflag &= ~tcflag_t(IXON);    // Ctrl+S would freeze the picture
        modes.c_cc[VSUSP] = _POSIX_VDISABLE; // Ctrl+Z would leave the terminal as the viewer set it
        ::tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
    }
    write(enter_escapes);
}

TerminalSession::~TerminalSession() {
    restore({});
}

bool TerminalSession::write(std::string_view bytes) {
    while (!bytes.empty() && pending_stop == 0) {
        const auto written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            pollfd ready{STDOUT_FILENO, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else if (written == 0 || errno != EINTR) {
            write_failed_ = true;
            return false;
        }
    }
    return pending_stop == 0;
}

std::string TerminalSession::read_input() {
    std::string input;
    std::array<char, 256> bytes{};
    while (input_fd_ >= 0) {
        const auto count = ::read(input_fd_, bytes.data(), bytes.size());
        if (count <= 0) break;
        input.append(bytes.data(), static_cast<std::size_t>(count));
    }
    return input;
}

void TerminalSession::wait_until(Clock::time_point deadline) {
    while (pending_stop == 0 && pending_resize == 0) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                               static_cast<long>(ns % 1'000'000'000)};
        std::array<pollfd, 2> ready{pollfd{wake_read_fd, POLLIN, 0}, pollfd{input_fd_, POLLIN, 0}};
        if (::ppoll(ready.data(), ready.size(), &timeout, nullptr) > 0) {
            std::array<char, 64> drained{};
            while (::read(wake_read_fd, drained.data(), drained.size()) > 0) {
            }
            if ((ready[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                // The terminal is gone, which the next write finds out; nothing more to read.
                ::close(input_fd_);
                input_fd_ = -1;
                return;
            }
            if ((ready[1].revents & POLLIN) != 0) return;
        }
    }
}

bool TerminalSession::take_resize() {
    if (pending_resize == 0) return false;
    pending_resize = 0;
    return true;
}

int TerminalSession::stop_signal() const {
    return pending_stop;
}

void TerminalSession::finish(std::string_view final_screen) {
    restore(final_screen);
}

void TerminalSession::restore(std::string_view final_screen) {
    if (restored_) return;
    restored_ = true;
    // A picture still queued for a terminal that is being left is of no use.
    const bool cut_short = pending_stop != 0 || write_failed_;
    if (cut_short) ::tcflush(STDOUT_FILENO, TCOFLUSH);
    std::string escapes = cut_short ? std::string(end_cut_image) : std::string();
    escapes += leaving_;
    escapes += leave_escapes;
    escapes += final_screen;
    escapes += show_cursor;
    write_best_effort(escapes);
    // Keys typed while the picture played are dropped with the rest of the unread input.
    if (have_modes_) ::tcsetattr(STDOUT_FILENO, TCSAFLUSH, &saved_modes_);
    restore_handlers();
    if (input_fd_ >= 0) ::close(input_fd_);
    input_fd_ = -1;
    ::close(wake_read_fd);
    ::close(wake_write_fd);
    wake_read_fd = -1;
    wake_write_fd = -1;
}

} // namespace player
