/*
 * Checks CFormatString, which writes printf-style text into itself and converts to const char*.
 * Format answers a length bound, or -1 for a conversion it refuses, and a refusal leaves the
 * earlier text in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/format_string.h"

namespace {

TEST(CFormatString, FormatsAndAnswersTheBound) {
    CFormatString text;
    EXPECT_STREQ("", text);
    // 4 ordinary characters ("-- ." counted once each) + 32 per %d and %02d.
    const int bound = text.Format("%4d-%02d", 2024, 3);
    EXPECT_STREQ("2024-03", text);
    // The bound can be far above what was written: 65 here against the 7 characters of "2024-03".
    EXPECT_EQ(1 + 32 + 32, bound);
}

TEST(CFormatString, StringBoundFollowsWidthAndPrecision) {
    CFormatString text;
    // For %s the bound follows the written length: 5 for "hello", 8 once a width of 8 pads it, 2
    // once a precision of .2 cuts it.
    EXPECT_EQ(5, text.Format("%s", "hello"));
    EXPECT_EQ(8, text.Format("%8s", "hello"));
    EXPECT_STREQ("   hello", text);
    EXPECT_EQ(2, text.Format("%.2s", "hello"));
    EXPECT_STREQ("he", text);
    EXPECT_EQ(1, text.Format("%%"));
    EXPECT_STREQ("%", text);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
TEST(CFormatString, RefusesUnknownConversionsAndKeepsText) {
    CFormatString text;
    text.Format("kept");
    int count = 0;
    EXPECT_EQ(-1, text.Format("%q"));
    EXPECT_EQ(-1, text.Format("%n", &count));
    EXPECT_EQ(-1, text.Format("%*d", -3, 1));
    EXPECT_STREQ("kept", text);
}
#pragma GCC diagnostic pop

TEST(CFormatString, HugeFloatNeverOverflows) {
    CFormatString text;
    // The bound stays 32 while the text runs past 300 characters, so the text is not held to the
    // bound.
    EXPECT_EQ(32, text.Format("%f", 1e300));
    // The text ends six digits after its point.
    EXPECT_EQ(std::string(text).size(), std::string(text).find('.') + 7);
    EXPECT_GT(std::string(text).size(), 300u);
}

TEST(CFormatString, ReplaceAndCopy) {
    CFormatString text;
    text.Format("%02d:%02d:%02d", 14, 7, 9);
    text.Replace(':', '-');
    EXPECT_STREQ("14-07-09", text);
    text.Replace('-', '-');
    CFormatString copy(text);
    EXPECT_STREQ("14-07-09", copy);
    // The copy has its own buffer, not a pointer into the source's.
    EXPECT_NE(static_cast<const char*>(copy), static_cast<const char*>(text));
}

}  // namespace
