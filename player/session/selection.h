#pragma once

namespace player {

// Which part of a run a person asked for: boundaries first to last (numbered from 1), and
// whether the program's end (its text screen) follows them.
struct FrameSelection {
    int first = 1;
    int last = 0; // below first when only the text screen is selected
    bool reaches_end = true;

    int count() const { return last >= first ? last - first + 1 : 0; }
    bool text_only() const { return count() == 0; }
    friend bool operator==(const FrameSelection&, const FrameSelection&) = default;
};

} // namespace player
