/*
 * Decides where output goes and puts it there. An OutputFile writes to standard output, straight
 * into an existing target that is not a regular file, or into a temporary file beside the target,
 * which commit() renames into place. Until that rename the target keeps its old content, and the
 * destructor unlinks a temporary file that was not committed. The free functions supply names,
 * error messages and a rename that never replaces, which FileSequence uses too.
 */
#include "player/os/output_file.h"

#include "player/os/stop_signals.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace player {

namespace {

constexpr int fifo_retry_ms = 50;
constexpr int max_links = 40; // as the kernel allows in one path

// The mode a newly created file gets, as open(2) would give it.
mode_t creation_mode() {
    // The umask can only be read by setting it, so it is set to 0 and put back. A mask of 022
    // gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The file a name stands for, links in its last part followed; a link to a name that does not
// exist yet stands for that name, which the shell's `>` would create.
std::string followed(const std::string& path) {
    std::string current = path;
    // Each round follows one link, and the limit also ends a cycle of links.
    for (int i = 0; i < max_links; ++i) {
        struct stat status {};
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(current.c_str(), link.data(), link.size());
        if (length < 0) return current;
        // readlink adds no terminating null; its result is the length.
        link.resize(static_cast<std::size_t>(length));
        // A relative link counts from the folder that holds it: "a/b" linking to "c" becomes
        // "a/c".
        if (!link.starts_with('/')) link.insert(0, folder_of(current) + "/");
        current = std::move(link);
    }
    fail_to_write(path, ELOOP);
}

} // namespace

// With SIGPIPE ignored, writing to a pipe without a reader fails with EPIPE instead of ending the
// process, which is what write_all() checks for.
void ignore_broken_pipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

std::string describe_target(const std::string& path) {
    return path == "-" ? "standard output" : "'" + path + "'";
}

std::string write_subject(const std::string& path) {
    return path == "-" ? "to standard output" : "'" + path + "'";
}

void refuse_existing(const std::string& path) {
    throw Failure("'" + path + "' exists; --no-clobber keeps it");
}

// On false, errno holds the reason, and callers test it for EEXIST.
bool rename_without_replacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot rename so: a new link fails where a name exists.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    // After link both names stand for the file, so the old one is dropped.
    unlink(from.c_str());
    return true;
}

void fail_to_write(const std::string& path, int error) {
    throw Failure("cannot write " + write_subject(path) + ": " + std::strerror(error));
}

// "a.gif" gives ".", "/a.gif" gives "/" and "out/a.gif" gives "out".
std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temporary_template(const std::string& path) {
    static constexpr std::string_view suffix = ".tmp-XXXXXX";
    // With a NAME_MAX of 255 this is 255 - 1 - 11 = 243 characters of the base name, so the
    // temporary name still fits when the target's own is of full length.
    const std::size_t longest = NAME_MAX - 1 - suffix.size(); // the leading dot
    return folder_of(path) + "/." + base_name(path).substr(0, longest) + std::string(suffix);
}

std::string save_new_file(const std::string& folder, const std::string& stem,
                          const std::string& extension, std::span<const uint8_t> bytes) {
    constexpr int most_tries = 1000;
    for (int n = 1; n <= most_tries; ++n) {
        std::string name = folder == "." ? std::string() : folder + "/";
        name += stem;
        if (n > 1) {
            name += '-';
            name += std::to_string(n);
        }
        name += ".";
        name += extension;
        // O_EXCL tests for the name and creates it in one step, so a file that appears meanwhile
        // is not overwritten. The names tried are "stem.ext", "stem-2.ext" and so on.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) fail_to_write(name, errno);
        try {
            write_all(fd, bytes, "'" + name + "'");
        } catch (...) {
            close(fd);
            unlink(name.c_str());
            throw;
        }
        if (close(fd) != 0) {
            const int error = errno;
            unlink(name.c_str());
            fail_to_write(name, error);
        }
        return name;
    }
    throw Failure("cannot save " + stem + "." + extension + ": every name up to -" +
                  std::to_string(most_tries) + " is taken");
}

void check_writable_folder(const std::string& folder) {
    struct stat status {};
    const bool found = stat(folder.c_str(), &status) == 0;
    if (found && !S_ISDIR(status.st_mode))
        throw Failure("cannot write to '" + folder + "': it is not a folder");
    // Creating a file in a folder takes both write and search permission.
    if (!found || access(folder.c_str(), W_OK | X_OK) != 0)
        throw Failure("cannot write to the folder '" + folder + "': " + std::strerror(errno));
}

OutputFile::OutputFile(std::string path, Existing existing)
    : path_(std::move(path)), target_(path_), existing_(existing) {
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
    // stat follows links, so a link to a device or a pipe is treated as what it leads to.
    if (stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) fail_to_write(path_, EISDIR);
        open_straight(S_ISFIFO(status.st_mode) ? O_NONBLOCK : 0);
        return;
    }
    // Renaming onto a link would replace the link itself, so the temporary file is made beside the
    // file it leads to.
    target_ = followed(path_);
    if (stat(target_.c_str(), &status) == 0) {
        if (existing_ == Existing::keep) refuse_existing(path_);
        // A rename asks for write permission on the folder, not on the file, so a read-only file
        // has to be refused here.
        if (access(target_.c_str(), W_OK) != 0) fail_to_write(path_, errno);
        open_temporary(&status);
    } else {
        open_temporary(nullptr);
    }
}

void OutputFile::open_straight(int extra_flags) {
    // A named pipe opened without waiting fails until a reader comes, which is waited for.
    for (;;) {
        fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC | extra_flags);
        if (fd_ >= 0) break;
        const int error = errno;
        if (error != ENXIO && error != EINTR) fail_to_write(path_, error);
        // Throws when a stop signal arrives, which ends the wait for a reader.
        pause_for(fifo_retry_ms);
    }
    owns_fd_ = true;
    // Written a little at a time once ready, so that a reader who stops never holds us.
    if (extra_flags == 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

void OutputFile::open_temporary(const struct stat* existing) {
    std::string name = temporary_template(target_);
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) fail_to_write(path_, errno);
    owns_fd_ = true;
    temporary_ = name;
    last_resort::add_file(temporary_);
    if (existing != nullptr) {
        // Only root may give a file away; a file that is not ours keeps at least its mode.
        [[maybe_unused]] const int owned = fchown(fd_, existing->st_uid, existing->st_gid);
        // Set after fchown, because a change of owner can clear the set-user-ID and set-group-ID
        // bits.
        fchmod(fd_, existing->st_mode & 07777);
    } else {
        // mkostemp creates the file with mode 0600, whatever the umask.
        fchmod(fd_, creation_mode());
    }
}

int OutputFile::stream_descriptor() const {
    if (replaces_a_file()) return -1;
    // Clears the non-blocking mode that open_straight() set. Standard output is not owned, so its
    // flags are left alone.
    if (owns_fd_) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return fd_;
}

OutputFile::~OutputFile() {
    if (owns_fd_) close(fd_);
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        last_resort::forget(temporary_);
    }
}

void OutputFile::commit() {
    check_interrupted();
    if (owns_fd_) {
        // Cleared before close, so that the destructor does not close the descriptor again if this
        // fails and throws.
        owns_fd_ = false;
        // A late write error shows up here, before the rename, and so leaves the old target in
        // place.
        if (close(fd_) != 0) fail_to_write(path_, errno);
    }
    if (temporary_.empty()) return;
    if (existing_ == Existing::keep) {
        if (!rename_without_replacing(temporary_, target_)) {
            if (errno == EEXIST) refuse_existing(path_);
            fail_to_write(path_, errno);
        }
    } else if (rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail_to_write(path_, errno);
    }
    // Reached only once the rename has succeeded; after a failure temporary_ is still set and the
    // destructor deletes the file.
    last_resort::forget(temporary_);
    temporary_.clear();
}

} // namespace player
