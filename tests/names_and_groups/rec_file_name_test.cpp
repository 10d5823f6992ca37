/*
 * Tests the helpers that read recording file names. SplitRecFileName cuts a base name into '_'
 * tokens and an extension. ParseRecFileName checks a five-token grammar (kind, channel, mask,
 * number, date-time token). It then looks for a time in the name, then in the holding folder, then
 * in any folder's name, and last in the file's last-write time. ParseDate, ParseTime,
 * FindDateTimeInName and CurrentYearBound are also tested on their own. Outputs start as sentinels
 * so each case can check what a call leaves untouched, and last-write cases use real files under a
 * ScopedTimeZone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "search_test_support.h"
#include "support/rec_file_name.h"

namespace {

// Sentinel put into every numeric output before a parse; if a field still holds it afterwards, the
// parser did not write that field.
constexpr uint32_t kUntouched = 0xDEADBEEF;
// Sentinel text for the extension output; if it is still there afterwards, the call left the
// extension as passed, as happens when the base name has no dot.
const char* const kKeptExtension = "<kept>";

// ---- Splitting ---------------------------------------------------------------

TEST(SplitRecFileName, TokensAndExtension) {
    struct Case {
        const char* path;
        std::vector<std::string> tokens;
        const char* extension;
    };
    // The cases trace the split rule. The base name starts after the last '/' or '\\'. The
    // extension runs from the base name's last dot to its end and keeps its case. The stem splits
    // at every '_', so "rec/_." gives two empty tokens and ".", while an empty base name still
    // gives one empty token.
    const Case cases[] = {
        {"rec/02_1_0_0_2020010112300500.flv", {"02", "1", "0", "0", "2020010112300500"}, ".flv"},
        {"rec\\a_b.c.FLV", {"a", "b.c"}, ".FLV"},
        {"a\\b/c_d", {"c", "d"}, kKeptExtension},  // both separators count
        {"a/b\\c_d.x", {"c", "d"}, ".x"},
        {"rec.d/name", {"name"}, kKeptExtension},  // a dot in the folder is no extension
        {"rec/.flv", {""}, ".flv"},
        {"rec/_.", {"", ""}, "."},
        {"", {""}, kKeptExtension},
        {"///", {""}, kKeptExtension},
        {"\\\\\\", {""}, kKeptExtension},
    };
    for (const Case& c : cases) {
        // The vector starts with "stale", so the check proves the split replaces the tokens rather
        // than appending to them.
        std::vector<std::string> tokens = {"stale"};
        std::string extension = kKeptExtension;
        EXPECT_TRUE(SplitRecFileName(c.path, tokens, &extension)) << c.path;
        EXPECT_EQ(c.tokens, tokens) << c.path;
        EXPECT_EQ(c.extension, extension) << c.path;
    }
}

// A null path returns false before any output is touched, so both the stale token and the kept
// extension survive.
TEST(SplitRecFileName, NullPathIsRefused) {
    std::vector<std::string> tokens = {"stale"};
    std::string extension = kKeptExtension;
    EXPECT_FALSE(SplitRecFileName(nullptr, tokens, &extension));
    EXPECT_EQ(std::vector<std::string>{"stale"}, tokens);
    EXPECT_EQ(kKeptExtension, extension);
}

// ---- The name grammar --------------------------------------------------------

struct NameCase {
    std::string path;
    bool accepted;
    // Compared only when time is non-null; rejected cases leave them at zero, and they are
    // ignored.
    uint32_t kind, chn, mask, number;
    const char* time;  // expected six fields, or nullptr when not accepted
};

// Runs ParseRecFileName with every output requested and checks one case. A null expected time
// marks a rejection, and then all four numbers must still hold kUntouched, so a rejected name
// writes none of them. Accepted cases must also yield ".flv", so any accepted case passed here has
// to end in ".flv".
void ExpectParsed(const NameCase& c) {
    uint32_t kind = kUntouched, chn = kUntouched, mask = kUntouched, number = kUntouched;
    // Starts zeroed, so the expected text shows 00 for any field the parse did not write.
    SYSTEMTIME time{};
    std::string extension = kKeptExtension;
    const bool accepted = ParseRecFileName(c.path.c_str(), &kind, &chn, &mask, &number, &time, &extension);
    EXPECT_EQ(c.accepted, accepted) << c.path;
    // This branch is chosen by the expected time, not by the accepted flag; the time output itself
    // is not compared here.
    if (c.time == nullptr) {
        // Outside the grammar: no numeric output written.
        EXPECT_EQ(kUntouched, kind) << c.path;
        EXPECT_EQ(kUntouched, chn) << c.path;
        EXPECT_EQ(kUntouched, mask) << c.path;
        EXPECT_EQ(kUntouched, number) << c.path;
        return;
    }
    EXPECT_EQ(c.kind, kind) << c.path;
    EXPECT_EQ(c.chn, chn) << c.path;
    EXPECT_EQ(c.mask, mask) << c.path;
    EXPECT_EQ(c.number, number) << c.path;
    EXPECT_EQ(c.time, DateTimeText(time)) << c.path;
    EXPECT_EQ(".flv", extension) << c.path;
}

// Kind must be "00" or "02" and becomes 0 or 2. Channel and number read as decimal and mask as
// hexadecimal, so "1A" gives 0x1A and "80" gives 0x80. Token "a-b" has no time, so the folder
// "0_200101123005_1_2" supplies it, with '/' or '\\'. Kind "01", four tokens and six tokens are
// all rejected.
TEST(ParseRecFileName, WorkedExamplesFromNameAndFolder) {
    const NameCase cases[] = {
        {"rec/02_1_0_0_2020010112300500.flv", true, 2, 1, 0, 0, "2020-01-01 12:30:05"},
        {"rec/02_7_80_1_0-20210309081500-20210309083000.flv", true, 2, 7, 0x80, 1, "2021-03-09 08:15:00"},
        {"rec/00_12_1A_3_0-20231231235959-1.flv", true, 0, 12, 0x1A, 3, "2023-12-31 23:59:59"},
        {"rec/0_200101123005_1_2/02_1_0_0_a-b.flv", true, 2, 1, 0, 0, "2020-01-01 12:30:05"},
        {"rec\\0_200101123005_1_2\\02_1_0_0_a-b.flv", true, 2, 1, 0, 0, "2020-01-01 12:30:05"},
        {"rec/01_1_0_0_2020010112300500.flv", false, 0, 0, 0, 0, nullptr},
        {"rec/02_1_0_2020010112300500.flv", false, 0, 0, 0, 0, nullptr},
        {"rec/02_1_0_0_20200101123005_x.flv", false, 0, 0, 0, 0, nullptr},
    };
    for (const NameCase& c : cases) ExpectParsed(c);
}

// A one-piece token is read from its last 16 characters, so any prefix length works. With '-' the
// middle of three pieces is read field by field with no range test. "20219999999999" gives month
// 99. "2021030908150x" stops at 'x', leaving second 0. A leading space is skipped and "+002" reads
// as year 2, so " 2021030908150" still gives 2021.
TEST(ParseRecFileName, DateTimeTokenForms) {
    const NameCase cases[] = {
        // One piece: the last 16 characters; the two trailing ones are free.
        {"rec/02_1_0_0_20200101123005zz.flv", true, 2, 1, 0, 0, "2020-01-01 12:30:05"},
        {"rec/02_1_0_0_abc2020010112300599.flv", true, 2, 1, 0, 0, "2020-01-01 12:30:05"},
        {"rec/02_1_0_0_" + std::string(100000, '7') + "2020010112300500.flv", true, 2, 1, 0, 0, "2020-01-01 12:30:05"},
        // Three pieces: only the middle one counts, read without a range test.
        {"rec/02_1_0_0_a-20210309081500-.flv", true, 2, 1, 0, 0, "2021-03-09 08:15:00"},
        {"rec/02_1_0_0_-20210309081500-x.flv", true, 2, 1, 0, 0, "2021-03-09 08:15:00"},
        {"rec/02_1_0_0_a-20219999999999-b.flv", true, 2, 1, 0, 0, "2021-99-99 99:99:99"},
        {"rec/02_1_0_0_a-2021030908150x-b.flv", true, 2, 1, 0, 0, "2021-03-09 08:15:00"},
        {"rec/02_1_0_0_a- 2021030908150-b.flv", true, 2, 1, 0, 0, "2021-03-09 08:15:00"},
        {"rec/02_1_0_0_a-+0020309081500-b.flv", true, 2, 1, 0, 0, "0002-03-09 08:15:00"},
    };
    for (const NameCase& c : cases) ExpectParsed(c);
}

TEST(ParseRecFileName, TokenWithoutTimeFallsBackToTheFolder) {
    // None of these tokens gives a time; the folder does.
    const char* const tokens[] = {
        "2020013212300500",    // day 32
        "2020010124300500",    // hour 24
        "202001011230050",     // 15 characters
        "a-20200101123005",    // two pieces
        "a-2021030908150-b",   // middle piece of 13
        "a-xxxxxxxxxxxxxx-b",  // middle piece with no number
        "",                    // empty token
    };
    for (const char* token : tokens) {
        // Every path sits in the recorder's folder, so each token's case expects that folder's
        // 2020-01-01 12:30:05.
        const std::string path = std::string("rec/0_200101123005_1_2/02_1_0_0_") + token + ".flv";
        ExpectParsed({path, true, 2, 1, 0, 0, "2020-01-01 12:30:05"});
    }
}

TEST(ParseRecFileName, DateInTheNameComesBeforeTheFolders) {
    // Priority shown here: a token the grammar reads wins. Next, a date-time the scan finds
    // elsewhere in the file name, such as "a-20210309081500", beats every folder. With nothing in
    // the name, the holding folder in recorder form comes before a date scanned from any folder,
    // so an inner "0_200101123005_1_2" beats an outer "rec_20240517_083000".
    const NameCase cases[] = {
        // Tokens that the grammar reads no time from but that state one.
        {"rec/0_200101123005_1_2/02_1_0_0_a-20210309081500.flv", true, 2, 1, 0, 0, "2021-03-09 08:15:00"},
        {"rec/0_200101123005_1_2/02_1_0_0_a-20210309081500-b-c.flv", true, 2, 1, 0, 0, "2021-03-09 08:15:00"},
        {"rec/0_200101123005_1_2/02_1_0_0_a-202103090815000-b.flv", true, 2, 1, 0, 0, "2021-03-09 08:15:00"},
        // The token's own time wins over any folder's.
        {"rec/backup_20240517_083000/02_1_0_0_2024051709300000.flv", true, 2, 1, 0, 0, "2024-05-17 09:30:00"},
        {"rec/0_200101123005_1_2/02_1_0_0_2024051709300000.flv", true, 2, 1, 0, 0, "2024-05-17 09:30:00"},
        // No time in the name: the recorder's folder form, then a date and
        // time anywhere in the folders' names.
        {"rec/0_200101123005_1_2/02_1_0_0_x.flv", true, 2, 1, 0, 0, "2020-01-01 12:30:05"},
        {"rec/backup_20240517_083000/02_1_0_0_x.flv", true, 2, 1, 0, 0, "2024-05-17 08:30:00"},
        {"rec_20240517_083000/0_200101123005_1_2/02_1_0_0_x.flv", true, 2, 1, 0, 0, "2020-01-01 12:30:05"},
        {"rec_20240517_083000/sub/02_1_0_0_x.flv", true, 2, 1, 0, 0, "2024-05-17 08:30:00"},
    };
    for (const NameCase& c : cases) ExpectParsed(c);
}

TEST(GetRecFileTime, TheFilesOwnNameBeforeTheFolders) {
    struct Case {
        const char* path;
        const char* time;
    };
    // Both functions must agree on each path. A time from the base name, grammar token or scanned
    // "CH1_20240517_093000", beats the folder. Only without one does the folder's
    // "_20240517_083000" count; the trailing 'b' does not stop that match.
    const Case cases[] = {
        {"export_20240517_083000b/CH1_20240517_093000.flv", "2024-05-17 09:30:00"},
        {"backup_20240517_083000/02_1_0_0_2024051709300000.flv", "2024-05-17 09:30:00"},
        {"rec/02_1_0_0_2012010112000000.flv", "2012-01-01 12:00:00"},
        // No time in the base name: the folders' names.
        {"export_20240517_083000b/clip.flv", "2024-05-17 08:30:00"},
    };
    for (const Case& c : cases) {
        SYSTEMTIME time{};
        EXPECT_TRUE(GetRecFileTime(c.path, &time)) << c.path;
        EXPECT_EQ(c.time, DateTimeText(time)) << c.path;
        time = SYSTEMTIME{};
        EXPECT_TRUE(FindRecNameTime(c.path, &time)) << c.path;
        EXPECT_EQ(c.time, DateTimeText(time)) << c.path;
    }
    SYSTEMTIME time{};
    // A one-piece token that fails its range test is no date: no scan across
    // the grammar's tokens ("0_201201" + "012500") invents one.
    EXPECT_FALSE(FindRecNameTime("rec/02_1_0_0_2012010125000000.flv", &time));
    // No date anywhere, a null path and a null output all return false, and the zeroed year shows
    // none of these calls wrote a time.
    EXPECT_FALSE(FindRecNameTime("rec/clip.flv", &time));
    EXPECT_FALSE(FindRecNameTime(nullptr, &time));
    EXPECT_FALSE(FindRecNameTime("rec/clip.flv", nullptr));
    EXPECT_EQ(0, time.wYear);
}

TEST(ParseRecFileName, FolderNameForms) {
    struct Case {
        std::string path;
        const char* time;  // nullptr: no time (the file does not exist)
    };
    const std::string name = "/02_1_0_0_x.flv";
    // The holding folder must split into four '_' pieces, the second exactly 12 characters, read
    // as YYMMDDhhmmss plus 2000. "200101123005" gives 2020-01-01 12:30:05, and "991399999999"
    // gives 2099-13-99 untested. A year of "-1" gives 1999. A leading '/' makes an empty first
    // component, so "/0_..." still counts as a folder.
    const Case cases[] = {
        {"rec/0_200101123005_1_2" + name, "2020-01-01 12:30:05"},
        {"/0_200101123005_1_2" + name, "2020-01-01 12:30:05"},
        {"rec/_991399999999__" + name, "2099-13-99 99:99:99"},     // no range test
        {"rec/0_-10101123005_1_2" + name, "1999-01-01 12:30:05"},  // "-1" wraps as unsigned
        {"0_200101123005_1_2" + name, nullptr},                    // the folder part has one component only
        {"rec/0_200101123005_1" + name, nullptr},                  // three pieces
        {"rec/0_200101123005_1_2_3" + name, nullptr},              // five pieces
        {"rec/0_20010112300_1_2" + name, nullptr},                 // 11 characters
        {"rec/0_2001011230055_1_2" + name, nullptr},               // 13 characters
        {"rec/0_xx0101123005_1_2" + name, nullptr},                // nothing read at all
        {"rec/0_200101123005_1_2/deeper" + name, nullptr},         // only the holding folder counts
    };
    for (const Case& c : cases) {
        SYSTEMTIME time{};
        // With a time output requested, the parse returns true only when some source yields a
        // time; none of these files exist, so rejection means no folder time.
        EXPECT_EQ(c.time != nullptr,
                  ParseRecFileName(c.path.c_str(), nullptr, nullptr, nullptr, nullptr, &time, nullptr))
            << c.path;
        if (c.time != nullptr) {
            EXPECT_EQ(c.time, DateTimeText(time)) << c.path;
        }
    }
}

// Three fields are preset to show what a partial read touches. "2021xx09081500" stops after the
// year, so the preset month 7 survives. Day and time keep the zeros they started with, and day of
// week and milliseconds, which name parsers never write, keep 3 and 9.
TEST(ParseRecFileName, PartialReadsStoreOnlyWhatWasRead) {
    SYSTEMTIME time{};
    time.wMonth = 7;
    time.wDayOfWeek = 3;
    time.wMilliseconds = 9;
    ASSERT_TRUE(
        ParseRecFileName("rec/02_1_0_0_a-2021xx09081500-b.flv", nullptr, nullptr, nullptr, nullptr, &time, nullptr));
    EXPECT_EQ("2021-07-00 00:00:00", DateTimeText(time));
    EXPECT_EQ(3, time.wDayOfWeek);
    EXPECT_EQ(9, time.wMilliseconds);
}

TEST(ParseRecFileName, KindCodeMustBeExactly00Or02) {
    // Each string differs from "02" only by length, padding, sign or value, and all are rejected,
    // so the kind test compares text, not the number it reads as.
    for (const char* kind : {"2", "002", "03", "0", "20", " 02", "02 ", "+2"}) {
        const std::string path = std::string("rec/") + kind + "_1_0_0_2020010112300500.flv";
        ExpectParsed({path, false, 0, 0, 0, 0, nullptr});
    }
}

TEST(ParseRecFileName, NumericTokensReadAsTheStandardConversions) {
    struct Case {
        const char* chn;
        const char* mask;
        const char* number;
        uint32_t expectedChn, expectedMask, expectedNumber;
    };
    // Channel and number read as signed 32-bit decimals clamped at the ends and cast to uint32_t,
    // stopping at the first non-digit: "7abc" gives 7, "1e9" gives 1, "0x10" gives 0.
    // "-99999999999999999999" clamps to 0x80000000. Mask reads hexadecimal with an optional "0x"
    // over the unsigned range: "-1" gives 0xFFFFFFFF, and too many digits clamp to 0xFFFFFFFF.
    const Case cases[] = {
        {"7abc", "0x1f", "+5", 7, 0x1F, 5},
        {" 12", "ff", "x", 12, 0xFF, 0},
        {"", "", "", 0, 0, 0},
        {"-3", "-1", "-0", static_cast<uint32_t>(-3), 0xFFFFFFFF, 0},
        {"99999999999999999999", "FFFFFFFF", "2147483647", 0x7FFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF},
        {"-99999999999999999999", "80000000", "2147483648", 0x80000000, 0x80000000, 0x7FFFFFFF},
        {"1e9", "ffffffffffffffffffffffff", "0x10", 1, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        const std::string path = std::string("rec/02_") + c.chn + "_" + c.mask + "_" + c.number + "_x.flv";
        uint32_t chn = kUntouched, mask = kUntouched, number = kUntouched;
        EXPECT_TRUE(ParseRecFileName(path.c_str(), nullptr, &chn, &mask, &number, nullptr, nullptr)) << path;
        EXPECT_EQ(c.expectedChn, chn) << path;
        EXPECT_EQ(c.expectedMask, mask) << path;
        EXPECT_EQ(c.expectedNumber, number) << path;
    }
}

// With no time output, acceptance depends on the tokens alone, so a bare name with no folder and
// an upper-case ".DAT" passes.
TEST(ParseRecFileName, NoTimeWantedNeedsOnlyTheGrammar) {
    std::string extension = kKeptExtension;
    EXPECT_TRUE(ParseRecFileName("02_1_0_0_x.DAT", nullptr, nullptr, nullptr, nullptr, nullptr, &extension));
    EXPECT_EQ(".DAT", extension);
    // The extension is handed out even when the name is rejected.
    extension = kKeptExtension;
    EXPECT_FALSE(ParseRecFileName("rec/notarecording.flv", nullptr, nullptr, nullptr, nullptr, nullptr, &extension));
    EXPECT_EQ(".flv", extension);
    // No dot: the extension is left alone.
    extension = kKeptExtension;
    EXPECT_TRUE(ParseRecFileName("02_1_0_0_x", nullptr, nullptr, nullptr, nullptr, nullptr, &extension));
    EXPECT_EQ(kKeptExtension, extension);
    // ".flv" alone has an empty stem: one empty token.
    EXPECT_FALSE(ParseRecFileName("rec/.flv", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(ParseRecFileName, NumbersWrittenEvenWhenNoTimeIsFound) {
    uint32_t chn = kUntouched;
    SYSTEMTIME time{};
    // No recorder folder, no date and no such file, so no time is found and the call fails, yet
    // channel 9 is already stored: numbers are written once the grammar matches, before the time
    // search.
    EXPECT_FALSE(ParseRecFileName("missing-folder/02_9_0_0_x.flv", nullptr, &chn, nullptr, nullptr, &time, nullptr));
    EXPECT_EQ(9u, chn);
    EXPECT_EQ(0, time.wYear);
}

TEST(ParseRecFileName, FolderPartLongerThanTheSplitterGivesNoFolderTime) {
    // The splitter's folder part holds at most 255 characters; a longer one
    // would be a cut name, so it gives no folder time.
    const std::string folder = "0_200101123005_1_2/";
    const std::string name = "02_1_0_0_x.flv";
    for (size_t folderPart : {size_t{254}, size_t{255}, size_t{256}, size_t{1000}}) {
        // Worked example for 254: the folder string is 19 characters, so 234 'd's plus "/" plus it
        // make 254 characters before the file name, trailing separator included.
        const std::string path = std::string(folderPart - folder.size() - 1, 'd') + "/" + folder + name;
        SYSTEMTIME time{};
        const bool found = ParseRecFileName(path.c_str(), nullptr, nullptr, nullptr, nullptr, &time, nullptr);
        EXPECT_EQ(folderPart <= 255, found) << folderPart;
    }
}

TEST(ParseRecFileName, OddPathsAreHandledSafely) {
    // Each path goes through the three entry points only to show they return on long,
    // separator-only, underscore-only, dash-only and dot-only input; their results are not
    // checked.
    const std::string cases[] = {
        "",
        "/",
        "\\",
        std::string(1000, '/'),
        std::string(1000, '\\'),
        std::string(259, 'a'),
        std::string(260, '_'),
        std::string(1000, '_') + ".flv",
        "rec/" + std::string(1000, '-') + ".flv",
        "02_1_0_0_" + std::string(255, '9') + ".flv",
        std::string(300, '.'),
    };
    for (const std::string& path : cases) {
        uint32_t kind = 0, chn = 0, mask = 0, number = 0;
        SYSTEMTIME time{};
        std::string extension;
        ParseRecFileName(path.c_str(), &kind, &chn, &mask, &number, &time, &extension);
        GetRecFileTime(path.c_str(), &time);
        FindDateTimeInName(path.c_str(), &time);
    }
    EXPECT_FALSE(ParseRecFileName(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// ---- Dates and times ---------------------------------------------------------

struct DateCase {
    std::string text;
    bool accepted;
    int year, month, day;
};

// The outputs start at -1, and a rejected text must leave all three there, so ParseDate writes
// nothing unless the whole date passes.
void ExpectDate(const DateCase& c) {
    int year = -1, month = -1, day = -1;
    EXPECT_EQ(c.accepted, ParseDate(c.text.c_str(), &year, &month, &day)) << c.text;
    if (c.accepted) {
        EXPECT_EQ(c.year, year) << c.text;
        EXPECT_EQ(c.month, month) << c.text;
        EXPECT_EQ(c.day, day) << c.text;
    } else {
        EXPECT_EQ(-1, year) << c.text;
        EXPECT_EQ(-1, month) << c.text;
        EXPECT_EQ(-1, day) << c.text;
    }
}

TEST(ParseDate, Forms) {
    // Forms shown: eight digits YYYYMMDD; "YYYY-MM-DD" with dashes at the fifth and eighth
    // characters, extra text allowed after it; and after '-' or '_', six digits YYMMDD read as
    // 20YY. Years start at 1970, months 1–12 and days 1–31, with no month-length test. A leading
    // sign or space fails.
    const DateCase cases[] = {
        {"20200101", true, 2020, 1, 1},    {"20200231xyz", true, 2020, 2, 31},  // the month's length is not considered
        {"2020-01-15", true, 2020, 1, 15}, {"2020-01-15T", true, 2020, 1, 15}, {"x-200115", true, 2020, 1, 15},
        {"x_200115", true, 2020, 1, 15},   {"19700101", true, 1970, 1, 1},     {"19691231", false, 0, 0, 0},
        {"20201301", false, 0, 0, 0},      {"20200001", false, 0, 0, 0},       {"20201200", false, 0, 0, 0},
        {"20201232", false, 0, 0, 0},      {"2020010", false, 0, 0, 0},        {"", false, 0, 0, 0},
        {"2020-1-01x", false, 0, 0, 0},                                    // not dashed: 8-digit form with a '-'
        {"2020-01-0a", false, 0, 0, 0},    {"2020-01-1", false, 0, 0, 0},  // 9 characters: 8-digit form
        {"x-2001a1", false, 0, 0, 0},      {"x-20011", false, 0, 0, 0},    // 7 characters
        {"x-201301", false, 0, 0, 0},                                      // month 13
        {"+2020010", false, 0, 0, 0},      {" 2020010", false, 0, 0, 0},
    };
    for (const DateCase& c : cases) ExpectDate(c);
    int year = -1;
    // A null text fails and writes nothing; null outputs are allowed when the text is valid.
    EXPECT_FALSE(ParseDate(nullptr, &year, nullptr, nullptr));
    EXPECT_EQ(-1, year);
    EXPECT_TRUE(ParseDate("20200101", nullptr, nullptr, nullptr));
}

TEST(CurrentYearBound, IsTheLocalYearOneDayFromNow) {
    for (const char* zone : {"UTC", "Europe/Berlin", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        // The zones sit far ahead of and behind UTC.
        ScopedTimeZone timeZone(zone);
        // The local year a day ahead is sampled before and after the call, so a midnight between
        // the samples cannot fail the check.
        const int before = LocalYearIn(86400);
        const int bound = CurrentYearBound();
        const int after = LocalYearIn(86400);
        EXPECT_TRUE(bound == before || bound == after) << zone;
        // Today's year is never above the bound, and the bound is at most next year.
        EXPECT_GE(bound, LocalYearIn(0)) << zone;
        EXPECT_LE(bound, LocalYearIn(0) + 1) << zone;
    }
}

TEST(ParseDate, YearsUpToTheBound) {
    ScopedTimeZone timeZone("Europe/Berlin");
    const int bound = CurrentYearBound();
    const int thisYear = LocalYearIn(0);
    // Two-digit form of the bound, zero-padded: a bound ending in 05 gives 5 + 100 = 105, and
    // substr(1) leaves "05".
    const std::string yy = std::to_string(bound % 100 + 100).substr(1);
    const DateCase cases[] = {
        {std::to_string(thisYear) + "0101", true, thisYear, 1, 1},
        {std::to_string(bound) + "1231", true, bound, 12, 31},
        {std::to_string(bound + 1) + "0101", false, 0, 0, 0},
        {std::to_string(bound) + "-06-30", true, bound, 6, 30},
        {std::to_string(bound + 1) + "-01-01", false, 0, 0, 0},
        {"x-" + yy + "0101", true, bound, 1, 1},
        {"x-" + std::to_string((bound + 1) % 100 + 100).substr(1) + "0101", false, 0, 0, 0},
    };
    for (const DateCase& c : cases) ExpectDate(c);
}

TEST(ParseTime, Ranges) {
    struct Case {
        const char* text;
        bool accepted;
        int hour, minute, second;
    };
    // Reads the first six characters as HHMMSS and ignores the rest ("1230059999" gives 12:30:05).
    // Hours must be below 24 and minutes and seconds below 60. Fewer than six digits or a leading
    // sign or space fails, and a rejected text writes no output.
    const Case cases[] = {
        {"000000", true, 0, 0, 0},  {"235959", true, 23, 59, 59}, {"1230059999", true, 12, 30, 5},
        {"240000", false, 0, 0, 0}, {"236000", false, 0, 0, 0},   {"235960", false, 0, 0, 0},
        {"12300", false, 0, 0, 0},  {"12a000", false, 0, 0, 0},   {"", false, 0, 0, 0},
        {" 12300", false, 0, 0, 0}, {"-12300", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int hour = -1, minute = -1, second = -1;
        EXPECT_EQ(c.accepted, ParseTime(c.text, &hour, &minute, &second)) << c.text;
        EXPECT_EQ(c.accepted ? c.hour : -1, hour) << c.text;
        EXPECT_EQ(c.accepted ? c.minute : -1, minute) << c.text;
        EXPECT_EQ(c.accepted ? c.second : -1, second) << c.text;
    }
    EXPECT_FALSE(ParseTime(nullptr, nullptr, nullptr, nullptr));
}

// ---- The date-time scan --------------------------------------------------------

TEST(FindDateTimeInName, FirstMatchInScanOrder) {
    struct Case {
        std::string text;
        const char* time;  // nullptr: not found
    };
    // The scan wants a '-' or '_' before either an 8-digit date or a 6-digit one, then a separator
    // and a six-digit time, and keeps the first hit in text order. "20191231235959" has no
    // separator before it, so the second stamp wins, and a folder's stamp comes before the file's.
    const Case cases[] = {
        {"cam1_20200101_123005.flv", "2020-01-01 12:30:05"},
        {"ch01_20200101123005.flv", "2020-01-01 12:30:05"},
        {"20191231235959-20200101000959.flv", "2020-01-01 00:09:59"},
        {"rec/ch_20200101_120000/02_1_0_0_2020010112300500.flv", "2020-01-01 12:00:00"},
        {"x-200101_123005", "2020-01-01 12:30:05"},
        {"_20200101-235959", "2020-01-01 23:59:59"},
        {"a_b_c-20200101_1230", nullptr},
        {"20200101123005.flv", nullptr},  // no separator
        {"2020010_123005", nullptr},      // 7 characters before
        {"cam_20200101", nullptr},        // the time is missing
        {"cam_20201301_120000", nullptr},
        {"cam_20200101_240000", nullptr},
        {"", nullptr},
        {std::string(200000, '_'), nullptr},
        {std::string(100000, '-') + "20200101_120000", "2020-01-01 12:00:00"},
        {"-_-_-_-_-_-_-_-_-", nullptr},
    };
    for (const Case& c : cases) {
        SYSTEMTIME time{};
        // The preset year 1 makes a miss show "0001-00-00 00:00:00", proving nothing was written;
        // day of week and milliseconds must keep 6 and 7 even on a match.
        time.wYear = 1;
        time.wDayOfWeek = 6;
        time.wMilliseconds = 7;
        EXPECT_EQ(c.time != nullptr, FindDateTimeInName(c.text.c_str(), &time)) << c.text.substr(0, 60);
        EXPECT_EQ(c.time != nullptr ? c.time : "0001-00-00 00:00:00", DateTimeText(time)) << c.text.substr(0, 60);
        EXPECT_EQ(6, time.wDayOfWeek);
        EXPECT_EQ(7, time.wMilliseconds);
    }
    EXPECT_FALSE(FindDateTimeInName(nullptr, nullptr));
    // A null output is allowed; the call still reports the match.
    EXPECT_TRUE(FindDateTimeInName("cam_20200101_120000", nullptr));
}

// ---- Last-write-time fallbacks -----------------------------------------------

// 2021-07-01 10:00:00 UTC, a Thursday, in summer time in Berlin.
constexpr long long kSummerWrite = 1625133600;
// 2021-01-15 08:00:00 UTC, a Friday, in standard time in Berlin.
constexpr long long kWinterWrite = 1610697600;

class LastWriteFallback : public ::testing::Test {
protected:
    // Writes a one-byte file under the temp folder and sets its last-write time from Unix seconds.
    std::string MakeFile(const std::string& relative, long long writeTime) {
        const std::string path = dir_.WriteFile(relative, "x");
        SetLastWriteTime(path, writeTime);
        return path;
    }
    TempDir dir_;
};

TEST_F(LastWriteFallback, ParseRecFileNameGivesLocalTime) {
    struct Case {
        const char* zone;
        long long writeTime;
        const char* time;
    };
    // The expected text includes day of week and milliseconds because the last-write conversion
    // fills all eight fields. Berlin is two hours ahead in summer and one in winter, which shows
    // ParseRecFileName turns the file time into local time.
    const Case cases[] = {
        {"UTC", kSummerWrite, "2021-07-01 10:00:00 dow 4 ms 0"},
        {"Europe/Berlin", kSummerWrite, "2021-07-01 12:00:00 dow 4 ms 0"},
        {"UTC", kWinterWrite, "2021-01-15 08:00:00 dow 5 ms 0"},
        {"Europe/Berlin", kWinterWrite, "2021-01-15 09:00:00 dow 5 ms 0"},
    };
    for (const Case& c : cases) {
        ScopedTimeZone timeZone(c.zone);
        // Day 32 fails the date and "rec" is no event folder: the file time counts.
        const std::string path = MakeFile("rec/02_1_0_0_2020013212300500.flv", c.writeTime);
        uint32_t kind = 0, chn = 0;
        SYSTEMTIME time{};
        ASSERT_TRUE(ParseRecFileName(path.c_str(), &kind, &chn, nullptr, nullptr, &time, nullptr)) << c.zone;
        EXPECT_EQ(2u, kind);
        EXPECT_EQ(1u, chn);
        EXPECT_EQ(c.time, FullTimeText(time)) << c.zone;
    }
}

TEST_F(LastWriteFallback, GetRecFileTimeOrderAndUtcFileTime) {
    // In Berlin, local time and UTC differ by two hours at kSummerWrite, which tells the last two
    // cases apart. Name-based results show dow 0 ms 0 because those fields stay at their zero
    // start.
    ScopedTimeZone timeZone("Europe/Berlin");
    struct Case {
        std::string relative;
        const char* time;
    };
    const Case cases[] = {
        // The name first: its own stamp, not the folder's.
        {"ch_20200101_120000/02_1_0_0_2020010112300500.flv", "2020-01-01 12:30:05 dow 0 ms 0"},
        // Then the scan of the whole path.
        {"plain/cam1_20200101_123005.flv", "2020-01-01 12:30:05 dow 0 ms 0"},
        // A recording name whose time only the file gives: local time.
        {"plain/02_1_0_0_x.flv", "2021-07-01 12:00:00 dow 4 ms 0"},
        // No recording name: the file time stays in UTC.
        {"plain/clip.flv", "2021-07-01 10:00:00 dow 4 ms 0"},
    };
    for (const Case& c : cases) {
        const std::string path = MakeFile(c.relative, kSummerWrite);
        SYSTEMTIME time{};
        ASSERT_TRUE(GetRecFileTime(path.c_str(), &time)) << c.relative;
        EXPECT_EQ(c.time, FullTimeText(time)) << c.relative;
    }
}

TEST_F(LastWriteFallback, MissingFileGivesNoTime) {
    // No file, no time in the name and no usable folder, so both calls fail and the year stays
    // zero; a null path or output is refused too.
    SYSTEMTIME time{};
    const std::string path = dir_ / "gone/clip.flv";
    EXPECT_FALSE(GetRecFileTime(path.c_str(), &time));
    EXPECT_FALSE(
        ParseRecFileName((dir_ / "gone/02_1_0_0_x.flv").c_str(), nullptr, nullptr, nullptr, nullptr, &time, nullptr));
    EXPECT_EQ(0, time.wYear);
    EXPECT_FALSE(GetRecFileTime(nullptr, &time));
    EXPECT_FALSE(GetRecFileTime(path.c_str(), nullptr));
}

}  // namespace
