#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace player {

// The ffmpeg program as a child, started without a shell: we write to its standard input and
// keep the end of what it prints on standard error for the message when it fails.
class FfmpegProcess {
  public:
    explicit FfmpegProcess(const std::vector<std::string>& arguments);
    ~FfmpegProcess();
    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;

    // Throws Failure with ffmpeg's last lines when it stopped reading.
    void write(std::span<const uint8_t> bytes);
    // Closes its input and waits; throws Failure unless it ended with status 0.
    void finish();

  private:
    // Waits for it and throws "ffmpeg failed (...)" with the last lines it printed.
    [[noreturn]] void report_failure(int status);
    int close_and_wait();

    pid_t pid_ = -1;
    int input_ = -1;
    std::thread reader_;
    std::string messages_;
};

} // namespace player
