#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace player {

// Reads the keys a terminal sends as bytes, named as the table of controls names them
// ("ArrowLeft", "Shift+ArrowLeft", "PageUp", "Home", "F12", "Escape", "q", " "); a key it has no
// name for is "Other". A lone escape byte is Escape only once no more bytes follow it, which
// the caller says with `idle`.
class TerminalKeys {
  public:
    // The keys that the bytes so far complete.
    std::vector<std::string> feed(std::string_view bytes);
    // No more bytes came for a while: an escape still waiting is the Escape key.
    std::vector<std::string> idle();
    // Whether bytes are waiting for the rest of a sequence.
    bool pending() const { return !pending_.empty(); }

  private:
    std::string pending_;
};

} // namespace player
