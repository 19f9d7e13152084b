#pragma once

#include "player/os/blocking.h"
#include "player/os/failure.h"

#include <cstdint>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace player {

// What writing a file does to one that exists at its name: replaces it, or (as the shell's
// `>` does with noclobber set) keeps it and fails.
enum class Existing : uint8_t { replace, keep };

// Ignores SIGPIPE, so that a closed pipe is an error from write, not the end of the program.
void ignore_broken_pipes();
// "'name'" for messages, or "standard output".
std::string describe_target(const std::string& path);
// What "cannot write ..." names: "'name'", or "to standard output".
std::string write_subject(const std::string& path);

// Where a file the player writes (an export, a screenshot) goes: the one way a target is
// written, which writes through what the name names as the shell's `>` would and never leaves
// a partial file.
// - "-" is standard output.
// - A device, named pipe or socket (also through a link) is written straight to; a named pipe
//   without a reader is waited for.
// - A regular file, existing or not, is written under a temporary name of its own beside it
//   (created exclusively, with an unpredictable name) and renamed over it by commit(). A link
//   is followed to the file it names, which is replaced and keeps the link. An existing file
//   keeps its permissions (and owner, where we may give it), and one the shell's `>` would
//   refuse to write (not writable by us) is refused. With Existing::keep, a regular file at
//   the name (also through a link) is refused, and commit() renames only where none has
//   appeared meanwhile.
// Destroying it without commit() removes the temporary file.
class OutputFile {
  public:
    explicit OutputFile(std::string path, Existing existing = Existing::replace);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The path a child process should write to: the temporary file or the target itself.
    const std::string& write_path() const { return temporary_.empty() ? target_ : temporary_; }
    const std::string& path() const { return path_; }
    // Whether the bytes go to a temporary file that commit() renames.
    bool replaces_a_file() const { return !temporary_.empty(); }
    // The descriptor a child process writes a stream to where no file is replaced (standard
    // output, a device, a pipe), made blocking when we opened it: the child waits, we do not.
    // -1 where a file is replaced: the child writes write_path() by name.
    int stream_descriptor() const;
    void write(std::span<const uint8_t> bytes) const {
        write_all(fd_, bytes, write_subject(path_), path_ == "-");
    }
    void commit();

  private:
    void open_straight(int extra_flags);
    void open_temporary(const struct stat* existing);

    std::string path_;   // as given
    std::string target_; // what it names, links followed
    std::string temporary_;
    Existing existing_;
    int fd_ = -1;
    bool owns_fd_ = false;
};

// Writes a new file in `folder` named STEM.EXTENSION, or STEM-2.EXTENSION and on where that
// exists: never over a file. Returns its path (its name alone in "."); throws Failure, leaving
// nothing.
std::string save_new_file(const std::string& folder, const std::string& stem,
                          const std::string& extension, std::span<const uint8_t> bytes);

// Throws Failure unless `folder` is a folder that we may make files in.
void check_writable_folder(const std::string& folder);

// Throws "cannot write NAME: reason" for an errno.
[[noreturn]] void fail_to_write(const std::string& path, int error);
// Throws the refusal of a file that Existing::keep keeps.
[[noreturn]] void refuse_existing(const std::string& path);
// Renames `from` to `to` only where nothing is at `to`; false (errno EEXIST) where something is.
bool rename_without_replacing(const std::string& from, const std::string& to);

// The folder part of a path, "." when it names none.
std::string folder_of(const std::string& path);
std::string base_name(const std::string& path);
// A name for a temporary file or folder beside `path`: ".NAME.tmp-XXXXXX", the name cut so
// that the whole stays within the longest name a folder holds.
std::string temporary_template(const std::string& path);

} // namespace player
