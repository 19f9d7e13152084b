/*
 * Builds a set of files in a hidden temporary folder inside the target folder and moves them into
 * place by rename. The constructor vets the files already there and records their modes, write()
 * fills the temporary folder and lists each finished name in written_, and commit() reads the
 * folder afresh before it moves anything. While temporary_ is not empty the destructor has a
 * folder to delete, so commit() clears it as its last step.
 */
#include "player/os/file_sequence.h"

#include "player/os/blocking.h"
#include "player/os/output_file.h"
#include "player/os/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace player {

namespace {

// The names in a folder that `belongs` takes.
std::vector<std::string> names_in(const std::string& folder,
                                  const std::function<bool(std::string_view)>& belongs) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), &closedir);
    if (!listing) throw Failure("cannot read the folder '" + folder + "': " + std::strerror(errno));
    while (const dirent* entry = readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && belongs(name)) names.emplace_back(name);
    }
    return names;
}

// Stop signals wait while the old set gives way to the new one, so that no signal leaves half
// of each; they are acted on once it is done.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigfillset(&held);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    // Puts back the mask found at the start, so signals the caller had already blocked stay
    // blocked.
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_{};
};

} // namespace

FileSequence::FileSequence(std::string folder, std::function<bool(std::string_view)> belongs,
                           Existing existing)
    : folder_(std::move(folder)), belongs_(std::move(belongs)), existing_(existing) {
    for (const std::string& name : names_in(folder_, belongs_)) {
        const std::string path = path_of(name);
        if (existing_ == Existing::keep) refuse_existing(path);
        struct stat status {};
        // lstat does not follow links, so a symbolic link is refused below as not a regular file.
        if (lstat(path.c_str(), &status) != 0) continue; // gone meanwhile
        if (!S_ISREG(status.st_mode))
            throw Failure("cannot replace '" + path + "': it is not a regular file");
        if (access(path.c_str(), W_OK) != 0) fail_to_write(path, errno);
        existing_modes_[name] = status.st_mode & 07777;
    }
    // For a folder "out" this gives "out/.sequence.tmp-XXXXXX", whose X's mkdtemp replaces with a
    // unique ending.
    std::string name = temporary_template(path_of("sequence"));
    if (mkdtemp(name.data()) == nullptr)
        throw Failure("cannot write to the folder '" + folder_ + "': " + std::strerror(errno));
    temporary_ = name;
    last_resort::add_folder(temporary_);
}

FileSequence::~FileSequence() {
    if (temporary_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(temporary_, ignored);
    last_resort::forget(temporary_);
}

void FileSequence::write(const std::string& name, std::span<const uint8_t> bytes) {
    const std::string path = path_of(name);
    const auto existing = existing_modes_.find(name);
    // A new name gets 0666 less the umask. A recorded mode needs the fchmod below: under umask
    // 022, open alone would turn 0664 into 0644.
    const mode_t mode = existing != existing_modes_.end() ? existing->second : 0666;
    const std::string temporary = temporary_ + "/" + name;
    // O_EXCL makes a second write of the same name fail. Errors name the final path, not the
    // temporary one.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) fail_to_write(path, errno);
    try {
        if (existing != existing_modes_.end()) fchmod(fd, mode); // as given, whatever the umask
        write_all(fd, bytes, "'" + path + "'");
    } catch (...) {
        close(fd);
        throw;
    }
    // close can report a write error that came late, so the name counts as written only after it
    // succeeds.
    if (close(fd) != 0) fail_to_write(path, errno);
    written_.push_back(name);
}

void FileSequence::place_without_replacing() {
    for (std::size_t placed = 0; placed < written_.size(); ++placed) {
        const std::string path = path_of(written_[placed]);
        if (rename_without_replacing(temporary_ + "/" + written_[placed], path)) continue;
        // Saved because the renames back may change errno. If the third file fails, placed is 2
        // and the first two return to the temporary folder.
        const int error = errno;
        // None of the set, rather than part of it: those placed go back.
        for (std::size_t back = 0; back < placed; ++back)
            rename(path_of(written_[back]).c_str(), (temporary_ + "/" + written_[back]).c_str());
        if (error == EEXIST) refuse_existing(path);
        fail_to_write(path, error);
    }
}

void FileSequence::commit() {
    // The last point at which a stop signal can still leave the old set as it was.
    check_interrupted();
    const SignalsHeld held;
    const std::vector<std::string> old = names_in(folder_, belongs_);
    if (existing_ == Existing::keep) {
        if (!old.empty()) refuse_existing(path_of(old.front()));
        place_without_replacing();
    } else {
        // A name in both sets is left for the rename to replace. With 001 to 005 there and 001 to
        // 003 written, 004 and 005 are unlinked and removed_ becomes 2.
        for (const std::string& name : old) {
            if (std::find(written_.begin(), written_.end(), name) == written_.end() &&
                unlink(path_of(name).c_str()) == 0)
                ++removed_;
        }
        for (const std::string& name : written_) {
            if (rename((temporary_ + "/" + name).c_str(), path_of(name).c_str()) != 0)
                fail_to_write(path_of(name), errno);
        }
    }
    // The renames have emptied the folder, as rmdir requires.
    rmdir(temporary_.c_str());
    last_resort::forget(temporary_);
    temporary_.clear();
}

} // namespace player
