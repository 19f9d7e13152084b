// The reader of dist/options.txt, the one source of the manual pages' options and of the
// completions: what it makes of each kind of line, and the line it names when it cannot read one.
#include "dist/option_table.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using dist::parse_option_table;

// One table holds each form of line the reader accepts, including a comment, a blank line between
// options, and an option followed directly by a heading.
TEST(OptionTable, ReadsGroupsNamesValuesAndCompletions) {
    const auto groups = parse_option_table("# a comment\n"
                                           "== Playing\n"
                                           "--fps N|max\n"
                                           "    Boundaries shown per second. N is 1 to 1000.\n"
                                           "\n"
                                           "--frames A-B|text\n"
                                           "    Only boundaries A to B.\n"
                                           "== Information\n"
                                           "-h, --help\n"
                                           "    Print the options and exit.\n"
                                           "--benchmark [RUNS]\n"
                                           "    Time whole runs\n"
                                           "--screenshot FILE.png\n"
                                           "    Save the picture.\n"
                                           "    complete: files *.png\n");
    // The size checks are ASSERTs because the indexing below them would run past the end of a
    // shorter vector.
    ASSERT_EQ(groups.size(), 2U);
    EXPECT_EQ(groups[0].heading, "Playing");
    ASSERT_EQ(groups[0].options.size(), 2U);
    const auto& fps = groups[0].options[0];
    EXPECT_EQ(fps.names, std::vector<std::string>{"--fps"});
    // The value is kept as written, while its parts are also sorted: the lower-case alternative
    // "max" becomes a word to offer, the capital N a placeholder for the user to fill in.
    EXPECT_EQ(fps.value, "N|max");
    EXPECT_FALSE(fps.value_optional);
    EXPECT_EQ(fps.words, std::vector<std::string>{"max"});
    EXPECT_EQ(fps.placeholders(), std::vector<std::string>{"N"});
    // The summary ends before the first sentence's full stop, so "N is 1 to 1000." is left out.
    EXPECT_EQ(fps.summary(), "Boundaries shown per second");
    const auto& frames = groups[0].options[1];
    EXPECT_EQ(frames.words, std::vector<std::string>{"text"});
    // A range such as A-B counts as two placeholders, not one.
    EXPECT_EQ(frames.placeholders(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(frames.description.size(), 1U);

    ASSERT_EQ(groups[1].options.size(), 3U);
    const auto& help = groups[1].options[0];
    EXPECT_EQ(help.names, (std::vector<std::string>{"-h", "--help"}));
    EXPECT_TRUE(help.value.empty());
    const auto& benchmark = groups[1].options[1];
    // Square brackets mark the value as optional and are not part of the placeholder's name.
    EXPECT_TRUE(benchmark.value_optional);
    EXPECT_EQ(benchmark.placeholders(), std::vector<std::string>{"RUNS"});
    // A description without a full stop is its own summary.
    EXPECT_EQ(benchmark.summary(), "Time whole runs");
    const auto& screenshot = groups[1].options[2];
    EXPECT_TRUE(screenshot.completes_files);
    EXPECT_EQ(screenshot.file_pattern, "*.png");
    // The lower-case "png" in FILE.png is part of a file name and must not be offered as a word.
    EXPECT_TRUE(screenshot.words.empty());
}

TEST(OptionTable, NamesTheLineItCannotRead) {
    const struct {
        const char* table;
        const char* message;
    } cases[] = {
        {"--fps N\n    Rate.\n", "line 1: an option before any '== Heading'"},
        {"== Group\n    Rate.\n", "line 2: expected '== Heading', an option or its description"},
        {"== Group\nfps\n", "line 2: expected '== Heading', an option or its description"},
        {"== Group\n--size W H\n    Size.\n",
         "line 2: more than one value after the option's names"},
        {"== Group\n--frames A-B\n    Frames.\n    complete: text\n",
         "line 4: 'complete:' offers files only; a value's own words it offers without being "
         "told"},
        {"== Group\n--font FILE\n    Font.\n    complete: files *.psf *.gz\n",
         "line 4: 'complete: files' takes one pattern"},
        {"== Group\n--fps N\n    Rate.\n    complete:\n",
         "line 4: 'complete:' offers files only; a value's own words it offers without being "
         "told"},
        {"== Group\n--stats\n--fps N\n    Rate.\n", "--stats has no description"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.table);
        try {
            parse_option_table(row.table);
            // Without this, a table that is wrongly accepted would pass unnoticed.
            ADD_FAILURE() << "read without complaint";
        } catch (const std::runtime_error& error) {
            // Making a string of one side compares the characters; two char pointers would be
            // compared by address.
            EXPECT_EQ(std::string(error.what()), row.message);
        }
    }
}

} // namespace
