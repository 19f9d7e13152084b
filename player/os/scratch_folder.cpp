/*
 * Makes a folder with mkdtemp and lists it with last_resort for as long as it exists, so that it
 * is removed by the destructor or, in a stuck program, by the watchdog.
 */
#include "player/os/scratch_folder.h"

#include "player/os/failure.h"
#include "player/os/output_file.h"
#include "player/os/stop_signals.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace player {

ScratchFolder::ScratchFolder(const std::string& path) : path_(temporary_template(path)) {
    // mkdtemp writes the real name over the X's, in path_ itself.
    if (mkdtemp(path_.data()) == nullptr) {
        throw Failure("cannot make a temporary folder in '" + folder_of(path) +
                      "': " + std::strerror(errno));
    }
    last_resort::add_folder(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    // Forgotten only after the removal, so that a program stuck in it is still covered.
    last_resort::forget(path_);
}

std::string temporary_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

} // namespace player
