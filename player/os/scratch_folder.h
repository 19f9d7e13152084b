#pragma once

#include <string>

namespace player {

// A folder of our own for work in progress, made exclusively with an unpredictable name beside
// `path` (".NAME.tmp-XXXXXX"), and removed with what it holds when it is destroyed, also by the
// watchdog after a stop signal.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& path);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // A name in it.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Where work in progress goes that has no target folder of its own: $TMPDIR, else /tmp.
std::string temporary_folder();

} // namespace player
