#include "player/export/ffmpeg_process.h"

#include "player/os/blocking.h"
#include "player/os/failure.h"
#include "player/os/stop_signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace player {

namespace {

constexpr std::size_t kept_message_bytes = 4096;
constexpr int shown_message_lines = 5;
// How often a wait for ffmpeg's end looks again, and how long a killed ffmpeg gets to go.
constexpr int wait_step_ms = 20;
constexpr int reap_ms = 2000;
constexpr int input_pipe_bytes = 1 << 20; // Linux's usual largest for a process of any user

// The last lines of what ffmpeg printed, each on its own line after the message.
std::string last_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string shown;
    const std::size_t first =
        lines.size() > shown_message_lines ? lines.size() - shown_message_lines : 0;
    for (std::size_t i = first; i < lines.size(); ++i)
        shown += "\n  ffmpeg: " + printable(lines[i]);
    return shown;
}

// Whether the reading end of a pipe we write to has been closed.
bool reader_gone(int fd) {
    pollfd ready{fd, 0, 0};
    return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLERR) != 0;
}

[[noreturn]] void cannot_start(int error) {
    if (error == ENOENT) {
        throw Failure("cannot export video: ffmpeg not found (install the Debian package ffmpeg)");
    }
    throw Failure(std::string("cannot start ffmpeg: ") + std::strerror(error));
}

} // namespace

std::string printable(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte != 0x7F)) {
            shown += c;
        } else {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        }
    }
    return shown;
}

FfmpegProcess::FfmpegProcess(const std::vector<std::string>& arguments, int output)
    : output_(output) {
    std::array<int, 2> input{-1, -1};
    std::array<int, 2> messages{-1, -1};
    if (pipe2(input.data(), O_CLOEXEC) != 0) cannot_start(errno);
    if (pipe2(messages.data(), O_CLOEXEC) != 0) {
        const int error = errno;
        close(input[0]);
        close(input[1]);
        cannot_start(error);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, messages[1], STDERR_FILENO);
    // Its own process group: a Ctrl-C reaches us, and we decide what becomes of the file. Every
    // signal we catch or ignore is its default again there.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int error = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(input[0]);
    close(messages[1]);
    if (error != 0) {
        close(input[1]);
        close(messages[0]);
        pid_ = -1;
        cannot_start(error);
    }
    last_resort::add_child(pid_);
    input_ = input[1];
    messages_fd_ = messages[0];
    fcntl(input_, F_SETFL, O_NONBLOCK);
    // Frames are megabytes: a larger pipe wakes each side less often (best effort).
    fcntl(input_, F_SETPIPE_SZ, input_pipe_bytes);
    fcntl(messages_fd_, F_SETFL, O_NONBLOCK);
}

FfmpegProcess::~FfmpegProcess() {
    if (pid_ > 0) kill_and_reap();
    if (input_ >= 0) close(input_);
    if (messages_fd_ >= 0) close(messages_fd_);
}

void FfmpegProcess::kill_and_reap() {
    ::kill(-pid_, SIGKILL);
    for (int waited_ms = 0; waited_ms < reap_ms; waited_ms += wait_step_ms) {
        if (waitpid(pid_, &status_, WNOHANG) == pid_) break;
        usleep(wait_step_ms * 1000);
    }
    last_resort::forget_child(pid_);
    pid_ = -1;
}

void FfmpegProcess::read_messages() {
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = read(messages_fd_, buffer.data(), buffer.size());
        if (got <= 0) return;
        messages_.append(buffer.data(), static_cast<std::size_t>(got));
        if (messages_.size() > 2 * kept_message_bytes)
            messages_.erase(0, messages_.size() - kept_message_bytes);
    }
}

int FfmpegProcess::close_and_wait() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    while (pid_ > 0) {
        read_messages();
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            last_resort::forget_child(pid_);
            pid_ = -1;
            break;
        }
        // What it prints wakes the wait early; a child of its own that keeps the pipe open
        // does not hold us once ffmpeg itself has ended.
        wait_for(messages_fd_, POLLIN, wait_step_ms);
    }
    read_messages();
    return status_;
}

void FfmpegProcess::write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(input_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            check_interrupted();
            continue;
        }
        const int error = errno;
        check_interrupted();
        if (error == EINTR) continue;
        if (error != EAGAIN) report_failure();
        // Its input is full: wait for room, keeping what it prints meanwhile.
        read_messages();
        wait_for(input_, POLLOUT, wait_step_ms);
    }
}

void FfmpegProcess::finish() {
    const int status = close_and_wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report_failure();
}

void FfmpegProcess::report_failure() {
    const int status = close_and_wait();
    if (output_ >= 0 && reader_gone(output_)) throw ReaderGone{};
    const std::string how = WIFSIGNALED(status)
                                ? "killed by signal " + std::to_string(WTERMSIG(status))
                                : "exit status " + std::to_string(WEXITSTATUS(status));
    throw Failure("ffmpeg failed (" + how + ")" + last_lines(messages_));
}

} // namespace player
