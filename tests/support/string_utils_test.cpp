/*
 * Checks SplitString, which appends to a list and keeps empty pieces. Also AreDigits and
 * DigitsValue, which read only the given count of characters, and CompareNoCase, which folds only
 * ASCII letters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/string_utils.h"

namespace {

TEST(SplitString, Pieces) {
    struct Case {
        const char* text;
        char separator;
        std::vector<std::string> pieces;
    };
    // n separators give n+1 pieces, so "a--b" has an empty middle piece and "" gives one empty
    // piece.
    const Case cases[] = {
        {"2024-03-05", '-', {"2024", "03", "05"}},
        {"a--b", '-', {"a", "", "b"}},
        {"x_", '_', {"x", ""}},
        {"_x", '_', {"", "x"}},
        {"plain", '_', {"plain"}},
        {"", '_', {""}},
        {"_", '_', {"", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        SplitString(c.text, c.separator, pieces);
        EXPECT_EQ(c.pieces, pieces) << c.text;
    }
}

TEST(SplitString, ExtendsTheList) {
    std::vector<std::string> pieces = {"kept"};
    SplitString("a_b", '_', pieces);
    EXPECT_EQ((std::vector<std::string>{"kept", "a", "b"}), pieces);
    // Null text adds no piece and leaves the earlier three in place.
    SplitString(nullptr, '_', pieces);
    EXPECT_EQ(3u, pieces.size());
}

TEST(AreDigits, LooksAtCountCharactersAndNoFurther) {
    struct Row {
        const char* text;
        size_t count;
        bool expected;
    };
    // Only the first count characters are read, so "2024x" passes at 4. A count of 0 passes on "",
    // and a leading '-' or space fails.
    const Row rows[] = {
        {"2024", 4, true}, {"2024x", 4, true}, {"20a4", 4, false}, {"-1", 2, false},
        {" 1", 2, false},  {"", 0, true},      {"12", 3, false},  // the NUL ends the run before the count
    };
    for (const Row& row : rows) EXPECT_EQ(row.expected, AreDigits(row.text, row.count)) << row.text;
    // The value comes from the same run of characters: 2024 from "2024x", and 7 from "07" with its
    // leading zero.
    EXPECT_EQ(2024, DigitsValue("2024x", 4));
    EXPECT_EQ(7, DigitsValue("07", 2));
}

TEST(CompareNoCase, AsciiOnly) {
    EXPECT_EQ(0, CompareNoCase("D:\\REC\\A.FLV", "d:\\rec\\a.flv"));
    EXPECT_NE(0, CompareNoCase("a.flv", "a.flv2"));
    // These two bytes above 127 differ by 32, as the two cases of an ASCII letter do, yet they
    // still compare unequal.
    EXPECT_NE(0, CompareNoCase("\xC4", "\xE4")) << "only ASCII letters fold";
}

// The ends of the letter ranges fold; the characters just outside them
// ('@' and '[' sit 32 below the backquote and '{') do not. Order
// follows the lower-case letters.
TEST(CompareNoCase, EdgesOfTheLetterRanges) {
    struct Case {
        const char* a;
        const char* b;
        int nSign;
    };
    const Case cases[] = {
        {"A", "a", 0},  {"Z", "z", 0}, {"a", "A", 0},  {"z", "Z", 0}, {"D:\\ZONE\\Z.flv", "d:\\zone\\z.FLV", 0},
        {"@", "`", -1}, {"`", "@", 1}, {"[", "{", -1}, {"{", "[", 1}, {"Z", "[", 1},
        {"a", "B", -1}, {"Z", "a", 1}, {"", "a", -1},  {"a", "", 1},
    };
    for (const Case& c : cases) {
        const int nResult = CompareNoCase(c.a, c.b);
        // Only the sign of the result is checked. For example "Z" folds to 'z', which sorts after
        // '[', so the sign is 1.
        EXPECT_EQ(c.nSign, (nResult > 0) - (nResult < 0)) << '"' << c.a << "\" against \"" << c.b << '"';
    }
}

}  // namespace
