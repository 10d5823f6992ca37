// The host's settings files are written by hand. The Windows build asks
// Windows' GetPrivateProfileIntA for each value; the Linux build reads names,
// sections, comments and spaces as Windows does and the number itself as a
// decimal with strtol rules. The first table holds both builds to the same
// answers; the second shows where the number's own reading differs. A value
// outside what a setting allows falls back to its default.
#include <gtest/gtest.h>

#include <string>

#include "common/temp_dir.h"
#include "common/utf16_text.h"
#include "log/log_config.h"
#include "search/rec_search.h"

namespace {

struct SettingsCase {
    const char* title;
    std::string text;  // the file, read both as "LOG.INI" and as "Player.ini"
    int level;         // lowest level logged: default 2
    int sizeMiB;       // log folder limit: default 5, and 5 outside 6 to 1024
    uint32_t readFileInfo;
};

void ExpectSettings(const SettingsCase& row) {
    SCOPED_TRACE(row.title);
    TempDir dir;  // a file of its own for every row: no cached copy of an earlier one is read
    const std::string path = dir.WriteFile("settings.ini", row.text);
    const LogConfig config = ReadLogConfig(path.c_str());
    EXPECT_EQ(row.level, config.nLevel);
    EXPECT_EQ(row.sizeMiB, config.nSizeLimitMiB);
    EXPECT_EQ(row.readFileInfo, ReadFileInfoSetting(path.c_str()));
}

TEST(HostSettings, ValuesAreReadAsWindowsReadsThem) {
    const SettingsCase rows[] = {
        {"plain values", "[LOG]\nLEVEL=1\nSIZE=8\n[Config]\nIsReadFileInfo=1\n", 1, 8, 1},
        {"leading digits", "[LOG]\nLEVEL=2x\nSIZE=12MB\n[Config]\nIsReadFileInfo=1st\n", 2, 12, 1},
        {"upper-case prefix is no prefix", "[LOG]\nLEVEL=0X3\nSIZE=0X10\n", 0, 5, 0},
        {"decimal despite leading zeros", "[LOG]\nLEVEL=01\nSIZE=010\n", 1, 10, 0},
        {"signs", "[LOG]\nLEVEL=-1\nSIZE=+7\n[Config]\nIsReadFileInfo=-1\n", -1, 7, 0xFFFFFFFFu},
        {"negative size falls back", "[LOG]\nSIZE=-5\n", 2, 5, 0},
        {"spaces around names and values", "[ LOG ]\n  LEVEL =  1  \n\tSIZE\t=\t9\t\n", 1, 9, 0},
        {"spaces inside a value", "[LOG]\nLEVEL=1 2\nSIZE=1 0\n", 1, 5, 0},
        {"trailing comment", "[LOG]\nLEVEL=1 ; detail too\nSIZE=7;MiB\n[Config]\nIsReadFileInfo=1 ;on\n", 1, 7, 1},
        {"quoted values", "[LOG]\nLEVEL=\"1\"\nSIZE='9'\n", 1, 9, 0},
        {"empty values give the default", "[LOG]\nLEVEL=\nSIZE=\n[Config]\nIsReadFileInfo=\n", 2, 5, 0},
        {"key repeated: the first wins", "[LOG]\nLEVEL=1\nLEVEL=3\nSIZE=9\nsize=20\n", 1, 9, 0},
        {"section repeated: only the first is read", "[LOG]\nSIZE=9\n[Config]\n[log]\nLEVEL=1\nSIZE=20\n", 2, 9, 0},
        {"names ignore case", "[log]\nlevel=3\nSize=6\n[CONFIG]\nisreadfileinfo=2\n", 3, 6, 2},
        {"commented lines", "[LOG]\n;LEVEL=1\n; SIZE=9\n", 2, 5, 0},
        {"size limits", "[LOG]\nSIZE=1024\n", 2, 1024, 0},
        {"size above the limit", "[LOG]\nSIZE=1025\n", 2, 5, 0},
        {"size of the default", "[LOG]\nSIZE=5\n", 2, 5, 0},
        {"size zero", "[LOG]\nSIZE=0\n", 2, 5, 0},
        {"key outside its section", "LEVEL=1\n[LOG]\n[Config]\nSIZE=9\n", 2, 5, 0},
        {"CR LF lines", "[LOG]\r\nLEVEL=1\r\nSIZE=9\r\n", 1, 9, 0},
        {"CR-only lines", "[LOG]\rLEVEL=1\rSIZE=9\r[Config]\rIsReadFileInfo=1\r", 1, 9, 1},
        {"UTF-16 (Notepad's Unicode)", Utf16Le("[LOG]\r\nLEVEL=1\r\nSIZE=9\r\n[Config]\r\nIsReadFileInfo=1\r\n"), 1, 9,
         1},
        {"UTF-16 with CR-only lines", Utf16Le("[LOG]\rLEVEL=3\r[Config]\rIsReadFileInfo=1\r"), 3, 5, 1},
    };
    for (const SettingsCase& row : rows) ExpectSettings(row);
}

// Numbers that Windows reads in its own way: a value without digits is 0,
// lower-case prefixes name a base, and the number is kept modulo 2^32. The
// Linux build reads a decimal with strtol rules: no number gives the default,
// a prefix ends the number at its "0", and a number beyond int is clamped.
TEST(HostSettings, NumbersAsEachSystemReadsThem) {
    struct Row {
        SettingsCase windows;
        SettingsCase posix;
    };
    const Row rows[] = {
        {{"no digits", "[LOG]\nLEVEL=abc\nSIZE=MB\n[Config]\nIsReadFileInfo=yes\n", 0, 5, 0},
         {"no digits", "[LOG]\nLEVEL=abc\nSIZE=MB\n[Config]\nIsReadFileInfo=yes\n", 2, 5, 0}},
        {{"hexadecimal prefix", "[LOG]\nLEVEL=0x3\nSIZE=0x10\n[Config]\nIsReadFileInfo=0x0\n", 3, 16, 0},
         {"hexadecimal prefix", "[LOG]\nLEVEL=0x3\nSIZE=0x10\n[Config]\nIsReadFileInfo=0x0\n", 0, 5, 0}},
        {{"octal and binary prefixes", "[LOG]\nLEVEL=0b11\nSIZE=0o17\n", 3, 15, 0},
         {"octal and binary prefixes", "[LOG]\nLEVEL=0b11\nSIZE=0o17\n", 0, 5, 0}},
        {{"sign apart from its digits", "[LOG]\nLEVEL=- 1\nSIZE=+ 9\n", 0, 5, 0},
         {"sign apart from its digits", "[LOG]\nLEVEL=- 1\nSIZE=+ 9\n", 2, 5, 0}},
        {{"beyond 32 bits", "[LOG]\nLEVEL=4294967297\nSIZE=4294967302\n", 1, 6, 0},
         {"beyond 32 bits", "[LOG]\nLEVEL=4294967297\nSIZE=4294967302\n", 2147483647, 5, 0}},
    };
    for (const Row& row : rows) {
#ifdef _WIN32
        ExpectSettings(row.windows);
#else
        ExpectSettings(row.posix);
#endif
    }
}

TEST(HostSettings, MissingFileGivesTheDefaults) {
    TempDir dir;
    const std::string missing = dir / "missing.ini";
    for (const char* path : {static_cast<const char*>(nullptr), "", missing.c_str()}) {
        const LogConfig config = ReadLogConfig(path);
        EXPECT_EQ(2, config.nLevel);
        EXPECT_EQ(5, config.nSizeLimitMiB);
        EXPECT_EQ(0u, ReadFileInfoSetting(path));
    }
}

}  // namespace
