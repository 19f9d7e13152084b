// The bytes terminals send for keys, named as the table of controls names them, and parted from
// the terminal's answers to questions.
#include "player/terminal/terminal_keys.h"

#include <gtest/gtest.h>

namespace player {
namespace {

using namespace std::chrono_literals;
using Keys = std::vector<std::string>;

const Clock::time_point start{};

TEST(TerminalKeys, KeysAndAnswersAsTerminalsSendThem) {
    struct Case {
        std::string bytes;
        Keys keys;
        std::string answers;
    };
    const Case cases[] = {
        {" q", {" ", "q"}, ""},
        {"\x1b[D\x1b[C", {"ArrowLeft", "ArrowRight"}, ""},
        {"\x1bOD\x1bOC", {"ArrowLeft", "ArrowRight"}, ""},
        {"\x1b[1;2D\x1b[1;2C", {"Shift+ArrowLeft", "Shift+ArrowRight"}, ""},
        {"\x1b[5~\x1b[6~", {"PageUp", "PageDown"}, ""},
        {"\x1b[H\x1b[1~\x1bOH\x1b[F\x1b[4~", {"Home", "Home", "Home", "End", "End"}, ""},
        {"\x1b[23~\x1b[24~", {"F11", "F12"}, ""},
        {"+-=0?", {"+", "-", "=", "0", "?"}, ""},
        {"\r", {"Enter"}, ""},
        {"\x1b[15~", {"Other"}, ""},           // F5: a key with no name in the table
        {"\x03\x1bx", {"Other", "Other"}, ""}, // a control byte; Alt+x
        {"\xc3\xa9", {"Other"}, ""},           // a character beyond ASCII is one key
        // Answers, among keys: none of their bytes is a key, whatever names they carry.
        {"3\x1bP>|Konsole 3s\x1b\\s", {"3", "s"}, "\x1bP>|Konsole 3s\x1b\\"},
        {"\x1b_Gi=31;OK\x1b\\\x1b[?62;c", {}, "\x1b_Gi=31;OK\x1b\\\x1b[?62;c"},
        {"\x1b[6;18;9t\x1b[?1;0;256S\x1b[>1;10;0c", {}, "\x1b[6;18;9t\x1b[?1;0;256S\x1b[>1;10;0c"},
        {"\x1bP1$r0;48:2::1:2:3m\x1b\\q", {"q"}, "\x1bP1$r0;48:2::1:2:3m\x1b\\"},
        {"\x1b]11;rgb:0000/0000/0000\a ", {" "}, "\x1b]11;rgb:0000/0000/0000\a"},
        {"\x1bP\x1b[A", {"Other", "ArrowUp"}, ""}, // Alt+P, then a key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        TerminalKeys keys;
        const TerminalInput input = keys.feed(c.bytes, start);
        EXPECT_EQ(input.keys, c.keys);
        EXPECT_EQ(input.answers, c.answers);
        EXPECT_FALSE(keys.pending());
    }
}

// A sequence cut between two reads is completed by the next, a second later still; a lone
// escape is the Escape key only once nothing more follows; what never ends is no key.
TEST(TerminalKeys, SequencesAcrossReadsAndWhatNeverEnds) {
    TerminalKeys keys;
    EXPECT_EQ(keys.feed("\x1b[", start).keys, Keys{});
    EXPECT_TRUE(keys.pending());
    EXPECT_EQ(keys.feed("1;2", start + 10ms).keys, Keys{});
    EXPECT_EQ(keys.feed("Cq", start + 20ms).keys, (Keys{"Shift+ArrowRight", "q"}));
    EXPECT_FALSE(keys.pending());

    EXPECT_EQ(keys.feed("\x1b", start).keys, Keys{});
    EXPECT_EQ(keys.idle(start + 10ms).keys, Keys{}) << "the rest may still come";
    EXPECT_EQ(keys.deadline(), start + 50ms);
    EXPECT_EQ(keys.idle(start + 50ms).keys, Keys{"Escape"});
    EXPECT_FALSE(keys.pending());

    EXPECT_EQ(keys.feed("\x1bP>|kitty(0.2", start).answers, "");
    EXPECT_EQ(keys.idle(start + 900ms).keys, Keys{});
    const TerminalInput rest = keys.feed("6.5)\x1b\\3", start + 900ms);
    EXPECT_EQ(rest.answers, "\x1bP>|kitty(0.26.5)\x1b\\");
    EXPECT_EQ(rest.keys, Keys{"3"});

    EXPECT_EQ(keys.feed("\x1b[?63;1;2;4", start).keys, Keys{});
    EXPECT_EQ(keys.deadline(), start + 1s);
    const TerminalInput cut = keys.idle(start + 1s);
    EXPECT_EQ(cut.keys, Keys{}) << "an answer cut short is no key";
    EXPECT_FALSE(keys.pending());

    EXPECT_EQ(keys.feed("\x1b[", start).keys, Keys{});
    EXPECT_EQ(keys.idle(start + 1s).keys, Keys{"Other"}) << "Alt+[";
}

} // namespace
} // namespace player
