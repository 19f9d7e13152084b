#pragma once

#include "player/session/pacing.h"

#include <string>
#include <string_view>
#include <vector>

namespace player {

// What the terminal sent, parted: the keys, named as the table of controls names them
// ("ArrowLeft", "Shift+ArrowLeft", "PageUp", "Home", "F12", "Escape", "q", " "; "Other" for a key
// it has no name for), and the terminal's answers to questions, whole and in order. An answer
// is told from a key by its form alone, so it is never a key, whenever it comes.
struct TerminalInput {
    std::vector<std::string> keys;
    std::string answers;
};

// Reads the bytes a terminal sends. A sequence cut between two reads waits for its rest: a lone
// escape byte is the Escape key once nothing follows it for a moment, and a longer sequence
// that is never completed is dropped after a second.
class TerminalKeys {
  public:
    // The keys and answers that the bytes so far complete; `now` is when they came.
    TerminalInput feed(std::string_view bytes, Clock::time_point now);
    // Whether bytes are waiting for the rest of a sequence, and until when.
    bool pending() const { return !pending_.empty(); }
    Clock::time_point deadline() const;
    // Nothing more came: from the deadline on, a lone escape is the Escape key and a sequence
    // still waiting is dropped.
    TerminalInput idle(Clock::time_point now);

  private:
    std::string pending_;
    Clock::time_point pending_since_{};
};

} // namespace player
