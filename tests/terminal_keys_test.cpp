// The bytes terminals send for keys, named as the table of controls names them.
#include "player/terminal/terminal_keys.h"

#include <gtest/gtest.h>

namespace player {
namespace {

using Keys = std::vector<std::string>;

TEST(TerminalKeys, SequencesAsXtermAndItsFollowersSendThem) {
    struct Case {
        std::string bytes;
        Keys keys;
    };
    const Case cases[] = {
        {" q", {" ", "q"}},
        {"\x1b[D\x1b[C", {"ArrowLeft", "ArrowRight"}},
        {"\x1bOD\x1bOC", {"ArrowLeft", "ArrowRight"}},
        {"\x1b[1;2D\x1b[1;2C", {"Shift+ArrowLeft", "Shift+ArrowRight"}},
        {"\x1b[5~\x1b[6~", {"PageUp", "PageDown"}},
        {"\x1b[H\x1b[1~\x1bOH\x1b[F\x1b[4~", {"Home", "Home", "Home", "End", "End"}},
        {"\x1b[23~\x1b[24~", {"F11", "F12"}},
        {"+-=0?", {"+", "-", "=", "0", "?"}},
        {"\r", {"Enter"}},
        {"\x1b[15~", {"Other"}},           // F5: a key with no name in the table
        {"\x03\x1bx", {"Other", "Other"}}, // a control byte; Alt+x
        {"\xc3\xa9", {"Other"}},           // a character beyond ASCII is one key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        TerminalKeys keys;
        EXPECT_EQ(keys.feed(c.bytes), c.keys);
        EXPECT_FALSE(keys.pending());
    }
}

// A sequence cut between two reads is completed by the next; a lone escape is the Escape key
// only once nothing more follows.
TEST(TerminalKeys, SequencesAcrossReadsAndALoneEscape) {
    TerminalKeys keys;
    EXPECT_EQ(keys.feed("\x1b["), Keys{});
    EXPECT_TRUE(keys.pending());
    EXPECT_EQ(keys.feed("1;2"), Keys{});
    EXPECT_EQ(keys.feed("Cq"), (Keys{"Shift+ArrowRight", "q"}));
    EXPECT_EQ(keys.feed("\x1b"), Keys{});
    EXPECT_EQ(keys.idle(), Keys{"Escape"});
    EXPECT_FALSE(keys.pending());
    EXPECT_EQ(keys.idle(), Keys{});
}

} // namespace
} // namespace player
