/*
 * Picks the folder that pictures are saved in. An absolute path in the environment wins, then one
 * from user-dirs.dirs, then Pictures under HOME; a source is asked only when the one before gave
 * no absolute path. A folder that the caller asks for skips all of this and is returned as it
 * stands, without being made.
 */
#include "player/os/pictures_folder.h"

#include "player/os/failure.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <sys/stat.h>

namespace player {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The value of `XDG_PICTURES_DIR="$HOME/Pictures"` in user-dirs.dirs, with $HOME put in; the
// file holds only that form or an absolute path.
std::string from_user_dirs(const std::string& home) {
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() || !config.starts_with('/')) config = home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    constexpr std::string_view key = "XDG_PICTURES_DIR=\"";
    for (std::string line; std::getline(file, line);) {
        if (!line.starts_with(key) || !line.ends_with('"')) continue;
        // What stands between the two quotes. On a line that ends right after the opening quote
        // the length wraps round to the largest size_t and substr gives an empty string, which the
        // test for '/' below turns away.
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.starts_with("$HOME")) value.replace(0, 5, home);
        if (value.starts_with('/')) return value;
    }
    return "";
}

} // namespace

std::string pictures_folder() {
    const std::string home = environment("HOME");
    std::string folder = environment("XDG_PICTURES_DIR");
    if (!folder.starts_with('/') && !home.empty()) folder = from_user_dirs(home);
    if (!folder.starts_with('/')) {
        if (home.empty()) throw Failure("cannot find the pictures folder: HOME is not set");
        folder = home + "/Pictures";
    }
    // Tried without looking first, so that a folder made meanwhile is no failure.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        throw Failure("cannot make the folder '" + folder + "': " + std::strerror(errno));
    return folder;
}

std::string screenshot_folder(const std::string& asked, bool from_desktop) {
    if (!asked.empty()) return asked;
    return from_desktop ? pictures_folder() : ".";
}

} // namespace player
