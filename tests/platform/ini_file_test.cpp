/*
 * Checks ReadIniInt, which looks up an integer by section and key in an INI file and returns the
 * caller's default when the file, section, key or number is missing. A table of file contents
 * drives one parameterised test. Each row is written to a fresh file and read with -7 as the
 * default, so a miss is easy to tell from a real value. Further tests cover unreadable paths, null
 * arguments, backslash separators and the limit on how much of a file is read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "common/temp_dir.h"
#include "common/utf16_text.h"
#include "platform/platform.h"

namespace {

// One table row. The name becomes the gtest case name, and the contents are the raw file bytes,
// which may hold NULs or UTF-16 text.
struct IniCase {
    const char* name;
    std::string contents;
    const char* section;
    const char* key;
    int expected;  // the default is -7
};

class ReadIniIntTable : public ::testing::TestWithParam<IniCase> {};

TEST_P(ReadIniIntTable, Reads) {
    TempDir dir;
    const std::string path = dir.WriteFile("Player.ini", GetParam().contents);
    EXPECT_EQ(GetParam().expected, platform::ReadIniInt(path.c_str(), GetParam().section, GetParam().key, -7));
}

// Gives each instance its row's name; gtest accepts only letters, digits and underscores in such
// names.
std::string NameOf(const ::testing::TestParamInfo<IniCase>& info) { return info.param.name; }

// The rows pin down these rules. Section and key names match regardless of case and of surrounding
// blanks. Lines may end in \n, \r\n or a lone \r. UTF-16 little-endian text is decoded only after
// its byte order mark. The value is read as decimal with an optional sign up to the first
// non-digit, so "0x1F" gives 0 and "12abc" gives 12. Out-of-range numbers clamp to INT_MIN or
// INT_MAX, and matching quotes are stripped. Only the first section of a name is searched, and its
// first matching key wins.
const IniCase kCases[] = {
    {"Plain", "[Config]\nIsReadFileInfo=1\n", "Config", "IsReadFileInfo", 1},
    {"NamesIgnoreCase", "[config]\nisreadfileinfo=5\n", "CONFIG", "IsReadFileInfo", 5},
    {"SpacesAroundNamesAndValues", "  [  LOG  ]  \n\t LEVEL \t=\t 3 \t\n", "Log", "Level", 3},
    {"NoFinalNewline", "[LOG]\nLEVEL=4", "LOG", "LEVEL", 4},
    {"CrLfLines", "[LOG]\r\nLEVEL=6\r\nSIZE=9\r\n", "LOG", "SIZE", 9},
    {"ByteOrderMark", "\xEF\xBB\xBF[LOG]\nLEVEL=2\n", "LOG", "LEVEL", 2},
    {"CrOnlyLines", "[OTHER]\rLEVEL=1\r[LOG]\rSIZE=3\rLEVEL=5\r", "LOG", "LEVEL", 5},
    {"CrOnlyLinesKeepSectionsApart", "[LOG]\rSIZE=3\r[OTHER]\rLEVEL=5\r", "LOG", "LEVEL", -7},
    {"Utf16LittleEndian", Utf16Le("[LOG]\r\nLEVEL=6\r\n"), "LOG", "LEVEL", 6},
    {"Utf16LittleEndianCrOnly", Utf16Le("[OTHER]\rLEVEL=1\r[LOG]\rLEVEL=-6\r"), "LOG", "LEVEL", -6},
    {"Utf16NonAsciiNamesAround", Utf16Le("[\u010Cesky]\rLEVEL=1\r[LOG]\r; \U0001F4F9\rLEVEL=8\r"), "LOG", "LEVEL", 8},
    {"Utf16LoneSurrogateAndOddByte", Utf16Le("[LOG]\nLEVEL=9\n") + std::string("\x00\xD8\x41", 3), "LOG", "LEVEL", 9},
    {"Utf16WithoutMarkIsNotDecoded", Utf16Le("[LOG]\nLEVEL=6\n").substr(2), "LOG", "LEVEL", -7},
    {"Negative", "[LOG]\nLEVEL=-12\n", "LOG", "LEVEL", -12},
    {"PlusSign", "[LOG]\nLEVEL=+12\n", "LOG", "LEVEL", 12},
    {"LeadingZeros", "[LOG]\nLEVEL=0010\n", "LOG", "LEVEL", 10},
    {"TrailingJunk", "[LOG]\nLEVEL=12abc ; comment\n", "LOG", "LEVEL", 12},
    {"HexIsDecimalZero", "[LOG]\nLEVEL=0x1F\n", "LOG", "LEVEL", 0},
    {"NoNumber", "[LOG]\nLEVEL=abc\n", "LOG", "LEVEL", -7},
    {"EmptyValue", "[LOG]\nLEVEL=\n", "LOG", "LEVEL", -7},
    {"SignAlone", "[LOG]\nLEVEL=- 5\n", "LOG", "LEVEL", -7},
    {"ValueWithEquals", "[LOG]\nLEVEL==5\n", "LOG", "LEVEL", -7},
    {"ClampedAbove", "[LOG]\nLEVEL=99999999999999999999999\n", "LOG", "LEVEL", INT_MAX},
    {"ClampedBelow", "[LOG]\nLEVEL=-3000000000\n", "LOG", "LEVEL", INT_MIN},
    {"LargestInt", "[LOG]\nLEVEL=2147483647\n", "LOG", "LEVEL", INT_MAX},
    {"DoubleQuotes", "[LOG]\nLEVEL=\"5\"\n", "LOG", "LEVEL", 5},
    {"SingleQuotes", "[LOG]\nLEVEL='-5'\n", "LOG", "LEVEL", -5},
    {"UnmatchedQuote", "[LOG]\nLEVEL=\"5\n", "LOG", "LEVEL", -7},
    {"MissingKey", "[LOG]\nSIZE=5\n", "LOG", "LEVEL", -7},
    {"MissingSection", "[OTHER]\nLEVEL=5\n", "LOG", "LEVEL", -7},
    {"KeyOutsideSections", "LEVEL=5\n[LOG]\nSIZE=1\n", "LOG", "LEVEL", -7},
    {"KeyOfAnotherSection", "[LOG]\nSIZE=1\n[OTHER]\nLEVEL=5\n", "LOG", "LEVEL", -7},
    {"PrefixIsNotTheKey", "[LOG]\nLEVELS=5\nLEV=6\n", "LOG", "LEVEL", -7},
    {"PrefixIsNotTheSection", "[LOGS]\nLEVEL=5\n", "LOG", "LEVEL", -7},
    {"CommentedKey", "[LOG]\n;LEVEL=5\n  ; LEVEL=6\nLEVEL=7\n", "LOG", "LEVEL", 7},
    {"CommentedSection", ";[LOG]\nLEVEL=5\n", "LOG", "LEVEL", -7},
    {"FirstKeyWins", "[LOG]\nLEVEL=1\nlevel=2\n", "LOG", "LEVEL", 1},
    {"FirstSectionWins", "[LOG]\nLEVEL=1\n[log]\nLEVEL=2\n", "LOG", "LEVEL", 1},
    {"LaterSectionOfSameNameIsNotConsulted", "[LOG]\nSIZE=1\n[LOG]\nLEVEL=2\n", "LOG", "LEVEL", -7},
    {"LineWithoutEqualsIsSkipped", "[LOG]\nLEVEL\nLEVEL=3\n", "LOG", "LEVEL", 3},
    {"SectionWithoutClosingBracket", "[LOG\nLEVEL=3\n", "LOG", "LEVEL", -7},
    {"NulInValueEndsTheNumber",
     std::string("[LOG]\nLEVEL=4\0"
                 "5\n",
                 16),
     "LOG", "LEVEL", 4},
    {"NulElsewhere", std::string("\0\n[LOG]\nLEVEL=8\n", 16), "LOG", "LEVEL", 8},
    {"EmptyFile", "", "LOG", "LEVEL", -7},
    {"VeryLongLines",
     std::string(100000, 'x') + "\n[LOG]\n" + std::string(100000, ' ') + "LEVEL=" + std::string(100000, '9'), "LOG",
     "LEVEL", INT_MAX},
};

// Runs Reads once per kCases row, each reported under the row's name.
INSTANTIATE_TEST_SUITE_P(Cases, ReadIniIntTable, ::testing::ValuesIn(kCases), NameOf);

// A missing file, a folder and a FIFO with no writer all yield the default 3. The FIFO case would
// hang the test if the call opened it in blocking mode.
TEST(ReadIniInt, MissingOrUnreadableFileGivesTheDefault) {
    TempDir dir;
    EXPECT_EQ(3, platform::ReadIniInt((dir / "missing.ini").c_str(), "LOG", "LEVEL", 3));
    EXPECT_EQ(3, platform::ReadIniInt(dir.path().c_str(), "LOG", "LEVEL", 3));  // a folder
    const std::string fifo = dir / "fifo.ini";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ(3, platform::ReadIniInt(fifo.c_str(), "LOG", "LEVEL", 3));  // never waits for a writer
}

// A null path, section or key returns the default 9, even though the file does hold LEVEL=1.
TEST(ReadIniInt, NullArgumentsGiveTheDefault) {
    TempDir dir;
    const std::string path = dir.WriteFile("a.ini", "[LOG]\nLEVEL=1\n");
    EXPECT_EQ(9, platform::ReadIniInt(nullptr, "LOG", "LEVEL", 9));
    EXPECT_EQ(9, platform::ReadIniInt(path.c_str(), nullptr, "LEVEL", 9));
    EXPECT_EQ(9, platform::ReadIniInt(path.c_str(), "LOG", nullptr, 9));
}

TEST(ReadIniInt, AcceptsBackslashSeparators) {
    TempDir dir;
    dir.WriteFile("sub/LOG.INI", "[LOG]\nLEVEL=1\n");
    // Only the part after the temporary folder uses backslashes, so the call must convert them to
    // reach sub/LOG.INI.
    const std::string path = dir.path() + "sub\\LOG.INI";
    EXPECT_EQ(1, platform::ReadIniInt(path.c_str(), "LOG", "LEVEL", 9));
}

// Only the head of a huge file is read, so a key far beyond it is not found.
TEST(ReadIniInt, ReadsOnlyTheHeadOfAHugeFile) {
    TempDir dir;
    // 2 << 20 is 2,097,152 newlines, which push LEVEL more than 2 MiB into the file. SIZE sits
    // near the start and is still found.
    const std::string path = dir.WriteFile("big.ini", "[LOG]\nSIZE=1\n" + std::string(2 << 20, '\n') + "LEVEL=5\n");
    EXPECT_EQ(1, platform::ReadIniInt(path.c_str(), "LOG", "SIZE", 9));
    EXPECT_EQ(9, platform::ReadIniInt(path.c_str(), "LOG", "LEVEL", 9));
}

}  // namespace
