#pragma once

#include "player/os/output_file.h"

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace player {

// A set of files in one folder, written as a whole: the new files are made in a temporary
// folder beside them, and commit() replaces every file of the set (the names `belongs` takes)
// with them, so that the folder then holds exactly the new set; without commit() the folder
// stays as it was. Files of other names are never touched. An existing file of the set that is
// not a regular file, or that we may not write, is refused before anything is written; a file
// that is replaced keeps its permissions. With Existing::keep, any file of the set is refused,
// and commit() places the new files only where none has appeared meanwhile, else none of them.
class FileSequence {
  public:
    FileSequence(std::string folder, std::function<bool(std::string_view name)> belongs,
                 Existing existing = Existing::replace);
    ~FileSequence();
    FileSequence(const FileSequence&) = delete;
    FileSequence& operator=(const FileSequence&) = delete;

    // Writes one new file of the set, named `name` in the folder.
    void write(const std::string& name, std::span<const uint8_t> bytes);
    void commit();
    // How many files of the set commit() removed that the new set does not hold.
    int removed() const { return removed_; }

  private:
    std::string path_of(const std::string& name) const { return folder_ + "/" + name; }
    void place_without_replacing();

    std::string folder_;
    std::function<bool(std::string_view)> belongs_;
    std::map<std::string, mode_t> existing_modes_;
    std::string temporary_;
    std::vector<std::string> written_;
    Existing existing_;
    int removed_ = 0;
};

} // namespace player
