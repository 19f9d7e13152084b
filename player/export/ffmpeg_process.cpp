#include "player/export/ffmpeg_process.h"

#include "player/os/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace player {

namespace {

constexpr std::size_t kept_message_bytes = 4096;
constexpr int shown_message_lines = 5;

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
    for (std::size_t i = first; i < lines.size(); ++i) shown += "\n  ffmpeg: " + lines[i];
    return shown;
}

} // namespace

FfmpegProcess::FfmpegProcess(const std::vector<std::string>& arguments) {
    int input[2];
    int messages[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        throw Failure(std::string("cannot start ffmpeg: ") + std::strerror(errno));
    if (pipe2(messages, O_CLOEXEC) != 0) {
        const int error = errno;
        close(input[0]);
        close(input[1]);
        throw Failure(std::string("cannot start ffmpeg: ") + std::strerror(error));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, messages[1], STDERR_FILENO);
    // Its own process group: a Ctrl-C reaches us, and we decide what becomes of the file.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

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
        if (error == ENOENT) {
            throw Failure(
                "cannot export video: ffmpeg not found (install the Debian package ffmpeg)");
        }
        throw Failure(std::string("cannot start ffmpeg: ") + std::strerror(error));
    }
    input_ = input[1];
    const int reader_fd = messages[0];
    reader_ = std::thread([this, reader_fd] {
        char buffer[1024];
        for (;;) {
            const ssize_t got = read(reader_fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            messages_.append(buffer, static_cast<std::size_t>(got));
            if (messages_.size() > 2 * kept_message_bytes)
                messages_.erase(0, messages_.size() - kept_message_bytes);
        }
        close(reader_fd);
    });
}

FfmpegProcess::~FfmpegProcess() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    close_and_wait();
}

int FfmpegProcess::close_and_wait() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    int status = 0;
    if (pid_ > 0) {
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (reader_.joinable()) reader_.join();
    return status;
}

void FfmpegProcess::write(std::span<const uint8_t> bytes) {
    try {
        write_all(input_, bytes, "to ffmpeg");
    } catch (const Failure&) {
        report_failure(close_and_wait());
    }
}

void FfmpegProcess::finish() {
    const int status = close_and_wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report_failure(status);
}

void FfmpegProcess::report_failure(int status) {
    const std::string how = WIFSIGNALED(status)
                                ? "killed by signal " + std::to_string(WTERMSIG(status))
                                : "exit status " + std::to_string(WEXITSTATUS(status));
    throw Failure("ffmpeg failed (" + how + ")" + last_lines(messages_));
}

} // namespace player
