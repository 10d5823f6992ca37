/*
 * Exercises the CFileSearchFLV singleton: its file and folder name checks, channel reading, start
 * times taken from names or last-write times across time zones, and the "Player.ini" flag. Each
 * "Player.ini" case runs one disabled test in a copy of this program placed in a temporary host
 * directory. The expected flag goes to that copy through an environment variable, so each case
 * reads the file in a fresh process. Time cases switch the zone with ScopedTimeZone and compare
 * against Unix seconds.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/host_process.h"
#include "common/temp_dir.h"
#include "search/file_search_flv.h"
#include "search_test_support.h"

namespace {

CFileSearchFLV* Engine() { return CFileSearchFLV::GetInstance(); }

// Eight threads ask for the instance at the same time, and each must get the same pointer that a
// later call on this thread returns.
TEST(CFileSearchFLV, OneInstanceWhateverTheNumberOfThreads) {
    std::vector<CFileSearchFLV*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = CFileSearchFLV::GetInstance(); });
    }
    for (auto& thread : threads) thread.join();
    for (CFileSearchFLV* engine : seen) EXPECT_EQ(Engine(), engine);
    EXPECT_NE(nullptr, Engine());
}

TEST(CFileSearchFLV, CheckFileName) {
    struct Case {
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {"a.flv", true},
        {"A.FLV", true},
        {"rec/x.Flv", true},
        {"rec\\a.b.c.fLv", true},
        {"/rec/02_1_0_0_2020010112300500.flv", true},
        {".flv", true},
        {std::string(1000, 'a') + ".flv", true},
        {"a.flv.bak", false},
        {"a.flvx", false},
        {"a.fl", false},
        {"aflv", false},
        {"rec.flv/clip", false},
        {"rec.flv\\clip", false},
        {"a.flv/", false},
        {"a.flv\\", false},
        {"", false},
        {std::string(1000, '/'), false},
    };
    // CheckFileName hands back the very pointer it was given when the last path component ends in
    // ".flv" in any letter case, and nullptr otherwise; '/' and '\\' both end a component, so
    // "rec.flv/clip" fails.
    for (const Case& c : cases) {
        const char* result = Engine()->CheckFileName(c.name.c_str());
        EXPECT_EQ(c.accepted ? c.name.c_str() : nullptr, result) << c.name.substr(0, 40);
    }
    EXPECT_EQ(nullptr, Engine()->CheckFileName(nullptr));
}

TEST(ZAZAVO_CheckFileName, AnswersZeroForFlvNames) {
    struct Case {
        const char* name;
        int result;
    };
    const Case cases[] = {
        {"rec/02_1_0_0_2020010112300500.FLV", 0},
        {"rec\\clip.flv", 0},
        {"rec/clip.flv.bak", 1},
        {"rec.flv/clip", 1},
        {"", 1},
        {nullptr, 1},
    };
    // The free function uses the opposite convention: 0 for an accepted FLV name, 1 for anything
    // else, null included.
    for (const Case& c : cases) EXPECT_EQ(c.result, ZAZAVO_CheckFileName(c.name)) << (c.name ? c.name : "(null)");
}

TEST(CFileSearchFLV, IsValidFolderName) {
    struct Case {
        const char* name;
        int flv;   // CFileSearchFLV's answer
        int base;  // CRecSearch's answer (day folders)
    };
    const Case cases[] = {
        {"PerAlarm", 1, 0},
        {"peralarm", 0, 0},
        {"PERALARM", 0, 0},
        {"PerAlarm ", 0, 0},
        {"0_200101123005_1_2", 1, 0},
        {"a_xxxxxxxxxxxx_b_c", 1, 0},  // only the shape counts
        {"_123456789012__", 1, 0},
        {"a_123456789012_b", 0, 0},
        {"a_123456789012_b_c_d", 0, 0},
        {"a_12345678901_b_c", 0, 0},
        {"a_1234567890123_b_c", 0, 0},
        {"2023-05-17", 0, 1},
        {"2023-05-17_a_b_c", 0, 1},
        {"2051-01-01", 0, 0},
        {"", 0, 0},
    };
    // The qualified call reaches CRecSearch's own check, which accepts day folders only. The
    // override accepts exactly "PerAlarm" or four underscore-separated fields whose second is 12
    // characters long, so neither answer covers the other.
    for (const Case& c : cases) {
        EXPECT_EQ(c.flv, Engine()->IsValidFolderName(c.name)) << c.name;
        EXPECT_EQ(c.base, Engine()->CRecSearch::IsValidFolderName(c.name)) << c.name;
    }
    EXPECT_EQ(0, Engine()->IsValidFolderName(nullptr));
    EXPECT_EQ(0, Engine()->CRecSearch::IsValidFolderName(nullptr));
}

TEST(CFileSearchFLV, ChannelsAndRecordingNames) {
    struct Case {
        const char* path;
        uint32_t channel;
        int isRecording;
    };
    const Case cases[] = {
        {"rec/02_5_0_0_2020010112300500.flv", 5, 1},
        {"rec/02_1_0_0_2020010112300500.FLV", 1, 1},
        {"rec/00_12_0_0_x.flv", 12, 1},  // no time needed
        {"rec/02_1_0_0_2020010112300500.dat", 1, 0},
        {"rec/02_3_0_0_x", 3, 0},  // no extension
        {"rec/02_3_0_0_x.flv.bak", 3, 0},
        {"rec/01_1_0_0_2020010112300500.flv", 0, 0},
        {"rec/clip.flv", 0, 0},
        {"", 0, 0},
    };
    // The vector starts with 77 to show that GetFileChannels appends one entry per call instead of
    // clearing it. The channel is read only after a "02" or "00" prefix; "01" or a plain name
    // appends 0, and every call returns 1.
    std::vector<uint32_t> channels = {77};
    std::vector<uint32_t> expected = {77};
    for (const Case& c : cases) {
        EXPECT_EQ(1, Engine()->GetFileChannels(c.path, channels)) << c.path;
        expected.push_back(c.channel);
        // A recording name needs both that prefix and a ".flv" ending in any letter case; another
        // extension, none, or ".flv.bak" gives 0.
        EXPECT_EQ(c.isRecording, Engine()->IsRecFileName(c.path)) << c.path;
    }
    EXPECT_EQ(expected, channels);
    EXPECT_EQ(1, Engine()->GetFileChannels(nullptr, channels));
    EXPECT_EQ(0u, channels.back());
    EXPECT_EQ(0, Engine()->IsRecFileName(nullptr));
}

TEST(CFileSearchFLV, FixedAnswers) {
    // SkipFileInfo answers 0 whether it gets a recording name or null.
    EXPECT_EQ(0, Engine()->SkipFileInfo("rec/02_1_0_0_2020010112300500.flv"));
    EXPECT_EQ(0, Engine()->SkipFileInfo(nullptr));
}

// ---- Start times ----------------------------------------------------------------

// 2021-07-01 10:00:00 UTC, in summer time in Berlin.
constexpr long long kSummerWrite = 1625133600;

TEST(CFileSearchFLV, GetRecFileTimePrefersTheName) {
    SYSTEMTIME time{};
    // The 16-digit token "2020010112300500" gives 12:30:05; the date in the folder's name is not
    // used while the file's name has a time.
    EXPECT_EQ(1, Engine()->GetRecFileTime("rec/ch_20200101_120000/02_1_0_0_2020010112300500.flv", &time));
    EXPECT_EQ("2020-01-01 12:30:05", DateTimeText(time));
    time = SYSTEMTIME{};
    // A missing file whose name holds no time yields 0, as does a null path.
    EXPECT_EQ(0, Engine()->GetRecFileTime("missing/clip.flv", &time));
    EXPECT_EQ(0, Engine()->GetRecFileTime(nullptr, &time));
}

TEST(CRecSearch, GetRecFileTimeTIsTheNamesWallClockInEveryZone) {
    TempDir dir;
    const std::string plain = dir.WriteFile("plain/clip.flv", "x");
    const std::string recording = dir.WriteFile("plain/02_1_0_0_x.flv", "x");
    const std::string badToken = dir.WriteFile("plain/02_1_0_0_2012010125000000.flv", "x");
    // All three files get the same last-write time so that every case without a usable time in its
    // name falls back to it; badToken's token names hour 25, so it counts as having no time.
    SetLastWriteTime(plain, kSummerWrite);
    SetLastWriteTime(recording, kSummerWrite);
    SetLastWriteTime(badToken, kSummerWrite);
    struct Case {
        std::string path;
        int64_t expected;
    };
    const Case cases[] = {
        {"rec/02_1_0_0_2020010112300500.flv", 1577881805},
        {"rec/02_1_0_0_2020070112000000.flv", 1593604800},
        {"rec/02_7_80_1_0-20210309081500-20210309083000.flv", 1615277700},
        // The name's own time, never a date in the folder's name.
        {"rec/ch_20200101_120000/02_1_0_0_2020010112300500.flv", 1577881805},
        {"rec/ch_20200101_120000/cam_20200101_123005.flv", 1577881805},
        // A date inside the grammar is not read as "0_201201..." (2020-12-01).
        {"rec/02_1_0_0_2012010112000000.flv", 1325419200},
        // Just after 1970, and an hour that some zones skip.
        {"rec/02_1_0_0_1970010100000500.flv", 5},
        {"rec/02_1_0_0_2011032702300000.flv", 1301193000},
        // The folder's date where the file's name states none.
        {"rec/ch_20200101_120000/02_1_0_0_x.flv", 1577880000},
        // No time in the name: the moment of the last write, whatever the name.
        {plain, kSummerWrite},
        {recording, kSummerWrite},
        {badToken, kSummerWrite},
        {"missing/clip.flv", 0},
        {"", 0},
    };
    // Each zone must give the same seconds, because the name's time is read as UTC: 2011-03-27
    // 02:30:00 stays 1301193000, which is 15060 days plus 9000 s, even in zones where that hour is
    // skipped.
    for (const char* zone : {"UTC", "Europe/Berlin", "Asia/Tokyo", "Europe/Moscow", "America/New_York"}) {
        ScopedTimeZone timeZone(zone);
        for (const Case& c : cases) {
            EXPECT_EQ(c.expected, Engine()->GetRecFileTimeT(c.path.c_str())) << zone << " " << c.path;
        }
    }
    EXPECT_EQ(0, Engine()->GetRecFileTimeT(nullptr));
}

// ---- "Player.ini" ----------------------------------------------------------------

// Runs in a copy of this program: checks the flag the engine read from the
// "Player.ini" beside that copy.
TEST(DISABLED_PlayerIniChild, ReadsTheFlag) {
    // The parent sets this variable; without it the child cannot know which flag to expect.
    const char* expected = std::getenv("DZO_EXPECTED_FLAG");
    ASSERT_NE(nullptr, expected);
    EXPECT_EQ(static_cast<uint32_t>(std::strtoul(expected, nullptr, 10)), Engine()->ReadFileInfoFlag());
}

// The callers treat a 0 result as the child's check having passed.
int RunPlayerIniChild(const std::string& hostDir, uint32_t expected) {
    return RunTestInHostCopy(hostDir, "DISABLED_PlayerIniChild.ReadsTheFlag",
                             {"DZO_EXPECTED_FLAG=" + std::to_string(expected)});
}

TEST(PlayerIni, FlagBesideTheHostProgram) {
    struct Case {
        const char* contents;  // nullptr: no file
        uint32_t flag;
    };
    // The section and key match in any letter case, and spaces around '=' and CRLF line ends are
    // accepted. -1 reads as 0xFFFFFFFF, and a missing file, section or key gives 0.
    const Case cases[] = {
        {nullptr, 0},
        {"[Config]\nIsReadFileInfo=1\n", 1},
        {"[Config]\r\nIsReadFileInfo = 7\r\n", 7},
        {"[config]\nisreadfileinfo=1\n", 1},
        {"[Config]\nIsReadFileInfo=0\n", 0},
        {"[Config]\nIsReadFileInfo=-1\n", 0xFFFFFFFF},
        {"[Other]\nIsReadFileInfo=1\n", 0},
        {"[Config]\nOther=1\n", 0},
    };
    for (const Case& c : cases) {
        TempDir host;
        if (c.contents != nullptr) host.WriteFile("Player.ini", c.contents);
        EXPECT_EQ(0, RunPlayerIniChild(host.path(), c.flag)) << (c.contents ? c.contents : "(none)");
    }
}

TEST(PlayerIni, OnlyTheHostDirectoryIsRead) {
    TempDir host;
    TempDir elsewhere;
    elsewhere.WriteFile("Player.ini", "[Config]\nIsReadFileInfo=1\n");
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
    // The working directory moves to a folder whose "Player.ini" sets the flag, yet the child must
    // still see 0: only the host directory is read.
    ASSERT_EQ(0, chdir(elsewhere.path().c_str()));
    const int status = RunPlayerIniChild(host.path(), 0);
    // The directory is restored before the status is checked, so later tests run where they
    // started.
    ASSERT_EQ(0, chdir(previous));
    EXPECT_EQ(0, status);
}

TEST(PlayerIni, PathMustFitTheBuffer) {
    // The host directory plus "Player.ini" fits 259 characters, or counts as missing.
    for (size_t folderLength : {size_t{249}, size_t{250}}) {
        TempDir root;
        // root, one separator and padding 'h's make hostDir exactly folderLength characters long.
        const size_t padding = folderLength - root.path().size() - 1;
        ASSERT_LT(padding, 256u);
        const std::string hostDir = root.MakeFolder(std::string(padding, 'h'));
        ASSERT_EQ(folderLength, hostDir.size());
        root.WriteFile(std::string(padding, 'h') + "/Player.ini", "[Config]\nIsReadFileInfo=1\n");
        // 249 + 10 = 259 fits, so the flag 1 is read; 250 + 10 = 260 does not, so the file counts
        // as missing and the flag is 0.
        EXPECT_EQ(0, RunPlayerIniChild(hostDir, folderLength + 10 <= 259 ? 1 : 0)) << folderLength;
    }
}

}  // namespace
