#pragma once

#include "player/os/failure.h"

#include <cstdint>
#include <span>
#include <string>

namespace player {

// Ignores SIGPIPE and SIGXFSZ, so that a closed pipe or a file size limit is an error from write.
void ignore_write_signals();
// "'name'" for messages, or "standard output".
std::string describe_target(const std::string& path);
// What "cannot write ..." names: "'name'", or "to standard output".
std::string write_subject(const std::string& path);

// Writes every byte to a file descriptor, retrying short writes; a failure throws Failure
// "cannot write WHAT: reason", except that EPIPE throws ReaderGone when the reader may leave.
void write_all(int fd, std::span<const uint8_t> bytes, const std::string& what,
               bool reader_may_leave = false);

// Where a file the player writes (an export, a screenshot) goes: the one way a target is
// replaced. A regular file (existing or not) is written under a temporary name beside it and
// renamed over it by commit(); a device or named pipe is written straight to; "-" is standard
// output. Destroying it without commit() removes the temporary file.
class OutputFile {
  public:
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int fd() const { return fd_; }
    // The path a child process should write to: the temporary file or the device itself.
    const std::string& write_path() const { return temporary_.empty() ? path_ : temporary_; }
    const std::string& path() const { return path_; }
    void write(std::span<const uint8_t> bytes) const {
        write_all(fd_, bytes, write_subject(path_), path_ == "-");
    }
    void commit();

  private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    bool owns_fd_ = false;
};

} // namespace player
