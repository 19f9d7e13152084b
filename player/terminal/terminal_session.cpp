#include "player/terminal/terminal_session.h"

#include "player/os/stop_signals.h"
#include "player/terminal/terminal_escapes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace player {

namespace {

// The alternate screen, the cursor hidden, cleared: one write.
constexpr std::string_view enter_escapes = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
// Ends a sixel or kitty image a signal may have cut short (ST: outside one, terminals ignore it).
constexpr std::string_view end_cut_image = "\x1b\\";
constexpr std::string_view leave_escapes = "\x1b[0m\x1b[?1049l";

constexpr std::array<int, 2> session_signals{SIGWINCH, SIGTSTP};

// A signal handler can reach only global state: the terminal's modes, the flag it sets and the
// pipe that wakes a sleeping viewer. One terminal session exists at a time.
volatile std::sig_atomic_t pending_resize = 0;
int wake_read_fd = -1;
int wake_write_fd = -1;
bool have_modes = false;
termios saved_modes{};
termios playing_modes{};
// What takes the picture away (a kitty image to delete), for the watchdog's last resort too.
std::string leaving;
// Set while a frame (a synchronized update, which may hold an image) is being written, so that
// one cut short is ended, and a whole one not ended twice.
volatile std::sig_atomic_t frame_open = 0;
std::array<struct sigaction, session_signals.size()> saved_actions{};

// Writes what it can, for a terminal that may be gone; safe in a signal handler.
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

// Ends the frame being written, where one may have been cut short.
void end_cut_frame(bool cut) {
    if (!cut) return;
    write_best_effort(end_cut_image);
    write_best_effort(end_update);
}

void give_terminal_back(bool frame_cut) {
    end_cut_frame(frame_cut);
    write_best_effort(leave_escapes);
    write_best_effort(show_cursor);
    if (have_modes) ::tcsetattr(STDOUT_FILENO, TCSADRAIN, &saved_modes);
}

void take_terminal() {
    if (have_modes) ::tcsetattr(STDOUT_FILENO, TCSANOW, &playing_modes);
    write_best_effort(enter_escapes);
}

void on_signal(int signal) {
    const int saved_errno = errno;
    if (signal == SIGTSTP) {
        // Stopped from outside: the shell gets its terminal back, and on SIGCONT we go on
        // here, taking it again for a picture drawn anew.
        give_terminal_back(frame_open != 0);
        ::kill(::getpid(), SIGSTOP);
        take_terminal();
    }
    pending_resize = 1;
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wake_write_fd, &byte, 1);
    errno = saved_errno;
}

void install_handlers() {
    for (std::size_t i = 0; i < session_signals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: a blocked write returns
        sigaction(session_signals[i], &action, &saved_actions[i]);
    }
}

void restore_handlers() {
    for (std::size_t i = 0; i < session_signals.size(); ++i)
        sigaction(session_signals[i], &saved_actions[i], nullptr);
}

} // namespace

Charset locale_charset() {
    // The locale the environment names, read without making it this process's own.
    const locale_t named = ::newlocale(LC_CTYPE_MASK, "", locale_t{});
    if (named == locale_t{}) return Charset::ascii;
    const std::string_view codeset = ::nl_langinfo_l(CODESET, named);
    const Charset charset = codeset == "UTF-8" ? Charset::utf8 : Charset::ascii;
    ::freelocale(named);
    return charset;
}

TerminalSize terminal_size() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return {80, 24, {}};
    return {size.ws_col, size.ws_row, {size.ws_xpixel, size.ws_ypixel}};
}

TerminalSession::TerminalSession() {
    pending_resize = 0;
    std::array<int, 2> wake_pipe{-1, -1};
    if (::pipe2(wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read_fd = wake_pipe[0];
        wake_write_fd = wake_pipe[1];
    }
    have_modes = ::tcgetattr(STDOUT_FILENO, &saved_modes) == 0;
    if (have_modes) {
        playing_modes = saved_modes;
        playing_modes.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN);
        playing_modes.c_iflag &= ~tcflag_t(IXON); // Ctrl+S would freeze the picture
        // Ctrl+Z would stop the program with the terminal as the viewer set it.
        playing_modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    }
    install_handlers();
    // The terminal's input, which need not be standard input: its answers, and keys.
    if (const char* device = ::ttyname(STDOUT_FILENO); device != nullptr)
        input_fd_ = ::open(device, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    leaving.clear();
    last_resort::set_hook([] {
        end_cut_frame(true);
        write_best_effort(leaving);
        give_terminal_back(false);
    });
    take_terminal();
}

TerminalSession::~TerminalSession() {
    restore({});
}

bool TerminalSession::write(std::string_view bytes) {
    frame_open = bytes.starts_with(begin_update) ? 1 : 0;
    while (!bytes.empty() && stop_signal() == 0) {
        const auto written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            std::array<pollfd, 2> ready{
                {{STDOUT_FILENO, POLLOUT, 0}, {StopSignals::wake_fd(), POLLIN, 0}}};
            ::poll(ready.data(), ready.size(), -1);
        } else if (written == 0 || errno != EINTR) {
            write_failed_ = true;
            return false;
        }
    }
    if (bytes.empty()) frame_open = 0;
    return stop_signal() == 0;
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

void TerminalSession::set_leaving(std::string escapes) {
    leaving = std::move(escapes);
}

void TerminalSession::wait_until(Clock::time_point deadline) {
    while (stop_signal() == 0 && pending_resize == 0) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::min<Clock::duration>(left, std::chrono::hours(1)))
                            .count();
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                               static_cast<long>(ns % 1'000'000'000)};
        std::array<pollfd, 3> ready{{{wake_read_fd, POLLIN, 0},
                                     {StopSignals::wake_fd(), POLLIN, 0},
                                     {input_fd_, POLLIN, 0}}};
        if (::ppoll(ready.data(), ready.size(), &timeout, nullptr) > 0) {
            std::array<char, 64> drained{};
            while (::read(wake_read_fd, drained.data(), drained.size()) > 0) {
            }
            if ((ready[2].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                // The terminal is gone, which the next write finds out; nothing more to read.
                ::close(input_fd_);
                input_fd_ = -1;
                return;
            }
            if ((ready[2].revents & POLLIN) != 0) return;
        }
    }
}

bool TerminalSession::take_resize() {
    if (pending_resize == 0) return false;
    pending_resize = 0;
    return true;
}

int TerminalSession::stop_signal() const {
    return StopSignals::received();
}

void TerminalSession::finish(std::string_view final_screen) {
    restore(final_screen);
}

void TerminalSession::restore(std::string_view final_screen) {
    if (restored_) return;
    restored_ = true;
    restore_handlers();
    last_resort::set_hook({});
    // A picture still queued for a terminal that is being left is of no use; what of it the
    // terminal had read may end anywhere.
    const bool cut_short = stop_signal() != 0 || write_failed_;
    if (cut_short) ::tcflush(STDOUT_FILENO, TCOFLUSH);
    std::string escapes;
    if (cut_short || frame_open != 0) {
        escapes += end_cut_image;
        escapes += end_update;
    }
    frame_open = 0;
    escapes += leaving;
    escapes += leave_escapes;
    escapes += final_screen;
    escapes += show_cursor;
    write_best_effort(escapes);
    // Keys typed while the picture played are dropped with the rest of the unread input.
    if (have_modes) ::tcsetattr(STDOUT_FILENO, TCSAFLUSH, &saved_modes);
    if (input_fd_ >= 0) ::close(input_fd_);
    input_fd_ = -1;
    ::close(wake_read_fd);
    ::close(wake_write_fd);
    wake_read_fd = -1;
    wake_write_fd = -1;
}

} // namespace player
