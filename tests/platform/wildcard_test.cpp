#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/platform.h"

namespace {

struct WildcardCase {
    const char* pattern;
    const char* name;
    bool matches;
};

class MatchWildcardTable : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(MatchWildcardTable, Matches) {
    const WildcardCase& c = GetParam();
    EXPECT_EQ(c.matches, platform::MatchWildcard(c.pattern, c.name)) << c.pattern << " vs " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchWildcardTable,
    ::testing::Values(
        // Literal names and letter case.
        WildcardCase{"abc.flv", "abc.flv", true}, WildcardCase{"abc.flv", "ABC.FLV", true},
        WildcardCase{"ABC.flv", "abc.Flv", true}, WildcardCase{"abc.flv", "abd.flv", false},
        WildcardCase{"abc", "abcd", false}, WildcardCase{"abcd", "abc", false}, WildcardCase{"", "", true},
        WildcardCase{"", "a", false},
        // Only ASCII letters fold: '_' is not '\x7f', '[' is not '{', bytes above 0x7f are compared as they are.
        WildcardCase{"_", "\x7f", false}, WildcardCase{"[", "{", false}, WildcardCase{"\xc3\xa9", "\xc3\x89", false},
        // '*' takes any run, also none.
        WildcardCase{"*.flv", "A.FLV", true}, WildcardCase{"*.flv", ".flv", true},
        WildcardCase{"*.flv", "a.flv.tmp", false}, WildcardCase{"*.flv", "a.flv.flv", true},
        WildcardCase{"*", "", true}, WildcardCase{"*", "anything at all", true}, WildcardCase{"a*b*c", "abc", true},
        WildcardCase{"a*b*c", "aXXbYYc", true}, WildcardCase{"a*b*c", "aXXcYYb", false},
        WildcardCase{"*ab", "aab", true}, WildcardCase{"**", "x", true},
        // '?' takes exactly one character.
        WildcardCase{"???.flv", "abc.flv", true}, WildcardCase{"???.flv", "ab.flv", false},
        WildcardCase{"???.flv", "abcd.flv", false}, WildcardCase{"?", "", false}, WildcardCase{"*?", "", false},
        WildcardCase{"*?", "a", true},
        // A trailing ".*" also matches a name without the extension: "*.*" matches every name.
        WildcardCase{"*.*", "noext", true}, WildcardCase{"*.*", "a.b.c", true}, WildcardCase{"*.*", "", true},
        WildcardCase{"rec.*", "REC", true}, WildcardCase{"rec.*", "rec.flv", true},
        WildcardCase{"rec.*", "record", false}, WildcardCase{"*.flv", "flv", false}));

TEST(MatchWildcard, NullArgumentsNeverMatch) {
    EXPECT_FALSE(platform::MatchWildcard(nullptr, "a"));
    EXPECT_FALSE(platform::MatchWildcard("*", nullptr));
}

// A pattern of many stars against a long near-miss is where naive
// backtracking takes exponential time.
TEST(MatchWildcard, HostilePatternStaysFast) {
    std::string pattern;
    for (int i = 0; i < 200; ++i) pattern += "*a";
    pattern += "b";
    const std::string name(20000, 'a');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::MatchWildcard(pattern.c_str(), name.c_str()));
    EXPECT_TRUE(platform::MatchWildcard(pattern.c_str(), (name + "b").c_str()));
    const std::string longRun = "*" + std::string(200, 'a') + "b";
    EXPECT_FALSE(platform::MatchWildcard(longRun.c_str(), name.c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
