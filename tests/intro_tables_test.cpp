/*
 * Checks the intro's constant data: two sine tables, the credits text and the 32 x 32 name
 * texture. The tables are recomputed from their formulas and also pinned at chosen entries, so a
 * change to the formula's constant or rounding shows up too. The text is compared line by line.
 * For the texture, texel reads single pixels and letters_in_band recovers the letters from them,
 * which lets the tests check layout and colouring without holding a copy of the bitmap.
 */
#include "intro/tables.h"
#include "tests/support/table_rules.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

TEST(IntroTables, WobbleTableFollowsItsRule) {
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        // One period is 128 entries, so the table holds two. Truncation goes towards zero: entry
        // 66 is about -1.18 and becomes -1, where rounding down would give -2.
        EXPECT_EQ(intro::wobble_table[static_cast<std::size_t>(i)],
                  static_cast<int>(std::trunc(12 * std::sin(2 * table_pi * i / 128))));
    }
    EXPECT_EQ(intro::wobble_table[66], -1);
    // Entries 96 and 224 are the troughs, where an exact pi would give -12. The -11 depends on the
    // value of table_pi, so replacing that constant with a more precise one breaks these checks.
    EXPECT_EQ(intro::wobble_table[96], -11);
    EXPECT_EQ(intro::wobble_table[224], -11);
    for (int i : {64, 65, 127, 128, 192, 255})
        EXPECT_EQ(intro::wobble_table[static_cast<std::size_t>(i)], 0) << i;
}

TEST(IntroTables, SineTableFollowsItsRuleAndRepeatsForTheCosine) {
    for (int i = 0; i < 320; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(intro::sine_table[static_cast<std::size_t>(i)],
                  static_cast<int>(std::trunc(128 * std::sin(2 * table_pi * i / 256))));
    }
    // A quarter turn is 64 entries, so the cosine of i can be read at i + 64. For i = 255 that is
    // entry 319, hence the 64 entries past the full period.
    for (int i = 256; i < 320; ++i)
        EXPECT_EQ(intro::sine_table[static_cast<std::size_t>(i)],
                  intro::sine_table[static_cast<std::size_t>(i - 256)]);
    EXPECT_EQ(intro::sine_table[9], 28);
    EXPECT_EQ(intro::sine_table[70], 126);
    EXPECT_EQ(intro::sine_table[129], -3);
    // The trough again: -128 with an exact pi, -127 with table_pi.
    EXPECT_EQ(intro::sine_table[192], -127);
}

std::string credits_line(int line) {
    return {intro::credits_text.begin() + 40 * line, intro::credits_text.begin() + 40 * (line + 1)};
}

TEST(IntroTables, CreditsAreTenCentredLines) {
    const std::string blank(40, ' ');
    const struct {
        int line;
        std::string text;
    } cases[] = {
        {0, std::string(9, ' ') + "A Mosscrawl Production" + std::string(9, ' ')},
        {1, std::string(14, ' ') + "made in 1994" + std::string(14, ' ')},
        {2, blank},
        {3, std::string(12, ' ') + "My first 4k demo" + std::string(12, ' ')},
        {4, std::string(15, ' ') + "called..." + std::string(16, ' ')},
        {5, blank},
        {6, std::string(14, ' ') + "I like it!" + std::string(16, ' ')},
        {7, blank},
        {9, std::string(17, ' ') + "cya!" + std::string(19, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(credits_line(c.line), c.text);
    }
    const std::string contact = credits_line(8);
    EXPECT_EQ(contact.substr(0, 21), "  To contact write:  ");
    EXPECT_EQ(contact.substr(38), "  ");
    // The address must fill its 17 columns exactly: 21 + 17 + 2 makes the 40 of a line, and a
    // shorter one would leave a space.
    const std::string address = contact.substr(21, 17);
    EXPECT_EQ(address.find(' '), std::string::npos);
    const bool example_domain = address.ends_with("@example.org") ||
                                address.ends_with("@example.com") ||
                                address.ends_with("@example.net");
    EXPECT_TRUE(example_domain) << address;
}

// Rows are stored one after another, so row 16, column 5 is entry 517. Nothing is range-checked;
// both arguments must stay within 0 to 31.
uint8_t texel(int row, int column) {
    return intro::name_texture[static_cast<std::size_t>(32 * row + column)];
}

// The letters of a band: runs of columns holding any letter pixel.
struct Letter {
    int first_column;
    int last_column;
    // Being a set, it keeps one entry for equal pixels in a column, but two if the column mixes
    // values 1 and 3.
    std::set<std::pair<int, uint8_t>> values; // (column, value) of every letter pixel
};

// Scans the ten rows from top, column by column. A column with nothing but background (2) ends a
// letter, so a glyph with an empty column inside would count as two.
std::vector<Letter> letters_in_band(int top) {
    std::vector<Letter> letters;
    bool inside = false;
    for (int column = 0; column < 32; ++column) {
        bool lit = false;
        for (int row = top; row < top + 10; ++row) lit = lit || texel(row, column) != 2;
        if (lit && !inside) letters.push_back({column, column, {}});
        if (lit) {
            letters.back().last_column = column;
            for (int row = top; row < top + 10; ++row) {
                if (texel(row, column) != 2)
                    letters.back().values.insert({column, texel(row, column)});
            }
        }
        inside = lit;
    }
    return letters;
}

TEST(NameTexture, BackgroundOutsideTheTwoBands) {
    for (int row = 0; row < 32; ++row) {
        for (int column = 0; column < 32; ++column) {
            const uint8_t value = texel(row, column);
            ASSERT_TRUE(value >= 1 && value <= 3) << row << "," << column;
            const bool in_band = (row >= 1 && row <= 10) || (row >= 16 && row <= 25);
            // Leaves rows 0, 11 to 15 and 26 to 31, and the outer columns of every row, as plain
            // background.
            if (!in_band || column == 0 || column == 31) {
                ASSERT_EQ(value, 2) << row << "," << column;
            }
        }
    }
}

TEST(NameTexture, LettersFillTheBandsWithOneColumnBetweenThem) {
    const struct {
        int top;
        std::vector<std::vector<uint8_t>> values; // per letter, left half then right half
    } bands[] = {
        {1, {{1, 1}, {3, 3}, {1, 1}, {3, 3}}},
        {16, {{1, 1}, {3, 3}, {3, 1}, {1, 1}, {3, 3}}},
    };
    for (const auto& band : bands) {
        SCOPED_TRACE(band.top);
        const std::vector<Letter> letters = letters_in_band(band.top);
        // Has to stop the test on a mismatch, since front, back and the indexing by letter below
        // rely on equal counts.
        ASSERT_EQ(letters.size(), band.values.size());
        EXPECT_EQ(letters.front().first_column, 1);
        EXPECT_EQ(letters.back().last_column, 30);
        for (std::size_t i = 0; i < letters.size(); ++i) {
            SCOPED_TRACE(i);
            const int width = letters[i].last_column - letters[i].first_column + 1;
            EXPECT_GE(width, 4);
            EXPECT_LE(width, 9);
            if (i > 0) {
                // Columns are inclusive, so + 2 means exactly one empty column: a letter ending at
                // 7 is followed by one starting at 9.
                EXPECT_EQ(letters[i].first_column, letters[i - 1].last_column + 2);
            }
            // With an odd width the extra column goes to the right half: columns 1 to 7 give
            // middle 4, so 1 to 3 are left and 4 to 7 right.
            const int middle = letters[i].first_column + width / 2;
            for (const auto& [column, value] : letters[i].values) {
                EXPECT_EQ(value, column < middle ? band.values[i][0] : band.values[i][1]) << column;
            }
        }
        // Every letter is ten pixels tall: its top and bottom rows carry ink.
        for (const Letter& letter : letters) {
            bool top_ink = false;
            bool bottom_ink = false;
            for (int column = letter.first_column; column <= letter.last_column; ++column) {
                top_ink = top_ink || texel(band.top, column) != 2;
                bottom_ink = bottom_ink || texel(band.top + 9, column) != 2;
            }
            EXPECT_TRUE(top_ink && bottom_ink) << letter.first_column;
        }
    }
}

} // namespace
