#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace player {

// The ffmpeg program as a child in a process group of its own, started without a shell: we
// write to its standard input and keep the end of what it prints on standard error for the
// message when it fails. Its standard output is `output` (a descriptor we hold, for "pipe:1"),
// or /dev/null. Every wait on it (a full pipe, its end) gives way to a stop signal within a
// fraction of a second, and a child that lingers (or its own children) is killed.
class FfmpegProcess {
  public:
    explicit FfmpegProcess(const std::vector<std::string>& arguments, int output = -1);
    ~FfmpegProcess();
    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;

    // Throws Failure with ffmpeg's last lines when it stopped reading.
    void write(std::span<const uint8_t> bytes);
    // Closes its input and waits; throws Failure unless it ended with status 0.
    void finish();

  private:
    // Waits for it and throws "ffmpeg failed (...)" with the last lines it printed, or
    // ReaderGone when what failed it was a reader of its output that went away.
    [[noreturn]] void report_failure();
    // Closes its input and waits for it to end; its wait status.
    int close_and_wait();
    // Keeps what it printed that can be read without waiting.
    void read_messages();
    void kill_and_reap();

    pid_t pid_ = -1;
    int input_ = -1;
    int messages_fd_ = -1;
    int output_ = -1; // not ours to close
    int status_ = 0;
    std::string messages_;
};

// Text another program printed, made safe to show in a terminal: control bytes and escape
// sequences become visible as \xNN, line ends stay.
std::string printable(std::string_view text);

} // namespace player
