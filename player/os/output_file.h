#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace player {

// A failure an export reports as one line, with the exit status it ends in.
struct ExportError : std::runtime_error {
    explicit ExportError(const std::string& message, int status = 1)
        : std::runtime_error(message), exit_status(status) {}
    int exit_status;
};

// SIGINT or SIGTERM arrived; the export cleans up and ends with 128 + signal.
struct ExportInterrupted {
    int signal_number;
};

// The reader of standard output went away: the export ends quietly.
struct ReaderGone {};

// Ignores SIGPIPE and SIGXFSZ, so that a closed pipe or a file size limit is an error from write.
void ignore_write_signals();
// Throws ExportInterrupted once a StopSignals has noted a signal.
void check_interrupted();

// "'name'" for messages, or "standard output".
std::string describe_target(const std::string& path);
// What "cannot write ..." names: "'name'", or "to standard output".
std::string write_subject(const std::string& path);

// Writes every byte to a file descriptor, retrying short writes; a failure throws ExportError
// "cannot write WHAT: reason", except that EPIPE throws ReaderGone when the reader may leave.
void write_all(int fd, std::span<const uint8_t> bytes, const std::string& what,
               bool reader_may_leave = false);

// Where an export's bytes go. A regular file (existing or not) is written under a temporary
// name beside it and renamed over it by commit(); a device or named pipe is written straight
// to; "-" is standard output. Destroying it without commit() removes the temporary file.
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
