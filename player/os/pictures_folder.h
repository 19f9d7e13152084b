#pragma once

#include <string>

namespace player {

// The desktop's folder for pictures, as the XDG user directories name it: XDG_PICTURES_DIR from
// the environment or from the user's user-dirs.dirs, else ~/Pictures. Made when it is missing
// (its parent must exist); throws Failure when it cannot be.
std::string pictures_folder();

// Where the viewers' `s` saves pictures: the folder asked for, else the pictures folder for a
// player started from the desktop's menu, else this folder.
std::string screenshot_folder(const std::string& asked, bool from_desktop);

} // namespace player
