#include "player/os/output_file.h"

#include "player/os/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace player {

namespace {

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void fail_to_write(const std::string& path, int error) {
    throw Failure("cannot write " + write_subject(path) + ": " + std::strerror(error));
}

// The mode a newly created file gets, as open(2) would give it.
mode_t creation_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

void ignore_write_signals() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
    // A file size limit then fails the write (EFBIG) instead of killing us mid-file.
    sigaction(SIGXFSZ, &action, nullptr);
}

std::string describe_target(const std::string& path) {
    return path == "-" ? "standard output" : "'" + path + "'";
}

std::string write_subject(const std::string& path) {
    return path == "-" ? "to standard output" : "'" + path + "'";
}

void write_all(int fd, std::span<const uint8_t> bytes, const std::string& what,
               bool reader_may_leave) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            const int error = errno;
            check_interrupted();
            if (error == EINTR) continue;
            if (error == EPIPE && reader_may_leave) throw ReaderGone{};
            throw Failure("cannot write " + what + ": " + std::strerror(error));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    if (path_ == "-") {
        // A descriptor closed at start is held by /dev/null opened for reading (see run.cpp).
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
            throw Failure("standard output is closed or not open for writing");
        if (isatty(STDOUT_FILENO) != 0) {
            throw Failure("refusing to write frames to a terminal; redirect standard output",
                          usage_status);
        }
        fd_ = STDOUT_FILENO;
        return;
    }
    struct stat status {};
    if (stat(path_.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) fail_to_write(path_, EISDIR);
        if (!S_ISREG(status.st_mode)) {
            fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) fail_to_write(path_, errno);
            owns_fd_ = true;
            return;
        }
    }
    std::string name = folder_of(path_) + "/." + base_name(path_) + ".tmp-XXXXXX";
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) fail_to_write(path_, errno);
    owns_fd_ = true;
    temporary_ = name;
    fchmod(fd_, creation_mode());
}

OutputFile::~OutputFile() {
    if (owns_fd_) close(fd_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

void OutputFile::commit() {
    check_interrupted();
    if (owns_fd_) {
        owns_fd_ = false;
        if (close(fd_) != 0) fail_to_write(path_, errno);
    }
    if (temporary_.empty()) return;
    if (rename(temporary_.c_str(), path_.c_str()) != 0) fail_to_write(path_, errno);
    temporary_.clear();
}

} // namespace player
