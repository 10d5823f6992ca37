/*
 * Exercises ZAZAVO_SearchDay, which looks only at folders directly under a root and reports each
 * one whose name starts like a year-month-day date through the callback as a RecDayInfo. A
 * reported path is the root, the folder name and a trailing separator, and must fit 259
 * characters. Tests compare whole records, so the search must leave unused bytes zeroed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "duruzuruz_ova.h"
#include "search_test_util.h"

namespace {

namespace fs = std::filesystem;

RecDayInfo ExpectedDay(int year, int month, int day, const std::string& path) {
    RecDayInfo info;
    // Zeroing first lets the whole-record compare catch stray bytes after the path or in padding.
    std::memset(&info, 0, sizeof(info));
    info.nYear = year;
    info.nMonth = month;
    info.nDay = day;
    std::snprintf(info.szPath, sizeof(info.szPath), "%s", path.c_str());
    return info;
}

void ExpectSameDay(const RecDayInfo& expected, const RecDayInfo& actual) {
    EXPECT_EQ(expected.nYear, actual.nYear);
    EXPECT_EQ(expected.nMonth, actual.nMonth);
    EXPECT_EQ(expected.nDay, actual.nDay);
    EXPECT_STREQ(expected.szPath, actual.szPath);
    EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof(RecDayInfo))) << "whole record";
}

std::vector<RecDayInfo> SearchDay(const std::string& root) {
    std::vector<RecDayInfo> days;
    EXPECT_EQ(0, ZAZAVO_SearchDay(root.c_str(), &days, CollectDay));
    return days;
}

class DaySearch : public ::testing::Test {
protected:
    void SetUp() override {
        // Only two-digit months and days pass, and month 00 and year 2051 are refused while
        // 2023-02-31 passes, so values are range-checked but not checked as a calendar date; text
        // after the date is ignored, so 2023-05-170 reports day 17.
        for (const char* name : {"2023-05-17", "2023-5-17", "2051-01-01", "1970-01-01", "2023-02-31", "2023-00-10",
                                 "2023-05-17_backup", "PerAlarm", "2023-05-170"}) {
            disk_.MakeFolder(name);
        }
        disk_.WriteFile("2024-01-02", "a plain file, not a day folder");
        // Only 2023-06-01 is reported: the search does not go down a level.
        disk_.MakeFolder("2023-06-01/2023-06-02");
    }

    TempDir disk_;
};

TEST_F(DaySearch, ReportsDayFoldersInEnumerationOrder) {
    const std::string root = disk_.path();
    const std::vector<RecDayInfo> expected = {
        ExpectedDay(1970, 1, 1, root + "1970-01-01/"),         ExpectedDay(2023, 2, 31, root + "2023-02-31/"),
        ExpectedDay(2023, 5, 17, root + "2023-05-17/"),        ExpectedDay(2023, 5, 17, root + "2023-05-170/"),
        ExpectedDay(2023, 5, 17, root + "2023-05-17_backup/"), ExpectedDay(2023, 6, 1, root + "2023-06-01/"),
    };
    const std::vector<RecDayInfo> days = SearchDay(root);
    ASSERT_EQ(expected.size(), days.size());
    for (size_t i = 0; i < days.size(); ++i) ExpectSameDay(expected[i], days[i]);
}

// The separator a day folder's path is joined with: '/' on Linux; on Windows
// the last one of the root as the host wrote it.
std::string Joined(const std::string& root) {
#if defined(_WIN32)
    // With no separator at all in the root, a backslash is used.
    const size_t last = root.find_last_of("/\\");
    return std::string(1, last == std::string::npos ? '\\' : root[last]);
#else
    static_cast<void>(root);
    return "/";
#endif
}

TEST_F(DaySearch, RootWithBackslashGetsDayPathsJoinedAsTheSystemJoinsThem) {
    // Backslashes are separators too; Linux joins with '/', Windows with '\\'.
    std::string root = disk_.path();
    // The root keeps its backslash in every reported path; only the separator after the day name
    // follows the system.
    root.back() = '\\';
    const std::vector<RecDayInfo> days = SearchDay(root);
    ASSERT_EQ(6u, days.size());
    EXPECT_EQ(root + "1970-01-01" + Joined(root), std::string(days[0].szPath));
}

TEST_F(DaySearch, RootWithoutTrailingSeparatorIsSearchedAsAFolder) {
    std::string root = disk_.path();
    root.pop_back();
    const std::vector<RecDayInfo> days = SearchDay(root);
    ASSERT_EQ(6u, days.size());
    // One separator is added after the root, so the path has the same shape as with a trailing
    // one.
    EXPECT_EQ(root + Joined(root) + "1970-01-01" + Joined(root), std::string(days[0].szPath));
    // A root that names a day folder without its separator lists that
    // folder's own day folders, not its siblings.
    const std::vector<RecDayInfo> inner = SearchDay(disk_ / "2023-06-01");
    ASSERT_EQ(1u, inner.size());
    EXPECT_STREQ((disk_ / "2023-06-01/2023-06-02/").c_str(), inner[0].szPath);
}

TEST_F(DaySearch, NamesWithSpacesDotsAndNonAsciiBytes) {
    TempDir dir;
    const std::string root = dir.MakeFolder("my disk.v1/\xC3\xBC\xE6\x97\xA5 \xFF/");
    // The suffix after the date stays in the path but does not stop the match.
    fs::create_directories(root + "2023-05-17 old.\xC3\xA9");
    const std::vector<RecDayInfo> days = SearchDay(root);
    ASSERT_EQ(1u, days.size());
    ExpectSameDay(ExpectedDay(2023, 5, 17, root + "2023-05-17 old.\xC3\xA9/"), days[0]);
}

TEST_F(DaySearch, LinkToADayFolderIsNotReported) {
    TempDir dir;
    fs::create_directory_symlink(disk_ / "2023-05-17", dir / "2023-07-01");
    EXPECT_TRUE(SearchDay(dir.path()).empty());
}

TEST(DaySearchBadInput, NothingToReport) {
    TempDir dir;
    const std::string file = dir.WriteFile("not-a-folder", "x");
    // A missing folder, a file followed by a separator, a root without day folders and an empty
    // root give nothing; a null root still answers 0.
    for (const std::string& root : {dir / "missing/", file + "/", dir.path(), std::string()}) {
        EXPECT_TRUE(SearchDay(root).empty()) << root;
    }
    EXPECT_EQ(0, ZAZAVO_SearchDay(nullptr, nullptr, CollectDay));
}

TEST(DaySearchBadInput, NullCallbackAnswersZero) {
    TempDir dir;
    dir.MakeFolder("2023-05-17");
    EXPECT_EQ(0, ZAZAVO_SearchDay(dir.path().c_str(), nullptr, nullptr));
}

TEST(DaySearchBadInput, PathsThatDoNotFitAreLeftOut) {
    // root + "2023-05-17" + "/" must fit 259 characters; the pattern root +
    // "*-*-*" must fit too.
    struct Case {
        size_t rootLength;
        bool reported;
    };
    // 248 + 10 + 1 = 259 is reported; at 249 the path would be 260, and from 255 even the pattern
    // root + 5 would not fit.
    for (const Case& c : {Case{248, true}, Case{249, false}, Case{254, false}, Case{255, false}, Case{300, false}}) {
        TempDir dir;
        const std::string root = MakeFolderOfLength(dir, c.rootLength);
        fs::create_directory(root + "2023-05-17");
        const std::vector<RecDayInfo> days = SearchDay(root);
        ASSERT_EQ(c.reported ? 1u : 0u, days.size()) << c.rootLength;
        if (c.reported) {
            EXPECT_EQ(259u, std::strlen(days[0].szPath));
            EXPECT_STREQ((root + "2023-05-17/").c_str(), days[0].szPath);
        }
    }
}

}  // namespace
