// A host whose "Player.ini" and "LOG.INI" are junk, or whose log folder
// cannot be made: every export still gives its usual answer, nothing hangs or
// crashes, and nothing in the host's folder is overwritten. Each scenario runs
// in a copy of this program, because both files are read once per process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/host_process.h"
#include "common/temp_dir.h"
#include "duruzuruz_ova.h"
#include "reader/rec_file_cache.h"
#include "robustness/long_paths.h"
#include "search/file_search_flv.h"

namespace fs = std::filesystem;

namespace {

int CountDay(RecDayInfo*, void* pUser) { return ++*static_cast<int*>(pUser); }
int CountGroup(RecGroupInfo*, void* pUser) { return ++*static_cast<int*>(pUser); }
int CountEvent(RecEventInfo*, void* pUser) { return ++*static_cast<int*>(pUser); }

// The child's half: a small disk of files that are no recordings, searched
// and checked through the exports.
TEST(DISABLED_HostChild, ExportsKeepTheirAnswers) {
    TempDir disk;
    disk.MakeFolder("2023-05-17");
    const std::string recording = disk.WriteFile("02_1_80_0_2023051712000000.flv", PlayableSizedJunk());
    disk.WriteFile("events/PerAlarm/0_230517120000_1_2/02_1_80_0_2023051712000000.flv", PlayableSizedJunk());
    const char* root = disk.path().c_str();

    int days = 0, groups = 0, events = 0, matches = 0;
    EXPECT_EQ(0, ZAZAVO_SearchDay(root, &days, CountDay));
    EXPECT_EQ(1, days);
    EXPECT_EQ(0, ZAZAVO_SearchFile(root, &groups, CountGroup));
    EXPECT_EQ(0, ZAZAVO_SearchEvent((disk.path() + "events/PerAlarm/").c_str(), &events, CountEvent));
    EXPECT_EQ(1, events);
    ZAZAVO_SearchMatchFile(recording.c_str(), &matches, CountGroup);
    // Groups are reported from their names unless "Player.ini" asks for the
    // files to be read; these files cannot be read as recordings.
    const int expectedGroups = CFileSearchFLV::GetInstance()->ReadFileInfoFlag() == 0 ? 1 : 0;
    EXPECT_EQ(expectedGroups, groups);
    EXPECT_EQ(expectedGroups, matches);

    EXPECT_EQ(0, ZAZAVO_CheckFileName(recording.c_str()));
    EXPECT_EQ(0, ZAZAVO_CheckFile(recording.c_str(), 0, 0, 0, nullptr, nullptr));
    TerminalInfo terminal{};
    EXPECT_EQ(1, ZAZAVO_CheckFile(recording.c_str(), 0, 0, 1, &terminal, nullptr));
    EXPECT_EQ(0, ZAZAVO_CheckFolder(root, 0, 0, 0, nullptr, nullptr));
    ZAZAVO_HANDLE handle = &handle;
    EXPECT_EQ(1, ZAZAVO_FEOpenFile(recording.c_str(), 1, 0, 0, 0, &handle));  // logged at level 2
    EXPECT_EQ(static_cast<void*>(&handle), handle);
    WAVEFORMATEX format;
    uint32_t extra = 0;
    EXPECT_EQ(1, ZAZAVO_FEGetWaveFormat(nullptr, &format, &extra, &extra, &extra));
    EXPECT_EQ(0u, CRecFileCache::Instance().Size());
}

// Bytes of every value, NULs and line ends included, from a fixed seed.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Settings with the right names and values no one should write.
std::string HostileSettings() {
    std::ostringstream text;
    text << "\xEF\xBB\xBF[LOG]\r\nLEVEL=99999999999999999999\r\nSIZE=-2147483649\r\n"
         << "[Config]\nIsReadFileInfo=\n[LOG\nLEVEL\n=\n"
         << std::string(1, '\0') << "[Config]\nIsReadFileInfo=1\n"
         << std::string(300000, '[') << "\n"
         << std::string(300000, '=') << "\n";
    return text.str();
}

enum class Blocker { kNone, kLogIsAFile, kHostFolderIsAFile };

struct Scenario {
    const char* name;
    std::string playerIni;  // empty: no file
    std::string logIni;
    bool iniAreFolders;  // "Player.ini" and "LOG.INI" are folders
    bool iniAreFifos;    // ... are named pipes that no one writes to
    Blocker blocker;
};

void WriteIni(const std::string& path, const std::string& contents) {
    if (!contents.empty()) std::ofstream(path, std::ios::binary) << contents;
}

TEST(HostConfiguration, JunkSettingsAndUnwritableLogFolders) {
    const std::string levelOne = "[LOG]\nLEVEL=1\n";
    const Scenario scenarios[] = {
        {"random bytes", RandomBytes(65536, 1), RandomBytes(65536, 2), false, false, Blocker::kNone},
        {"one line of 2 MiB", std::string(2 << 20, 'x'), std::string(2 << 20, ';'), false, false, Blocker::kNone},
        {"hostile values", HostileSettings(), HostileSettings(), false, false, Blocker::kNone},
        {"settings are folders", "", "", true, false, Blocker::kNone},
        {"settings are pipes", "", "", false, true, Blocker::kNone},
        {"log folder is a file", "", levelOne, false, false, Blocker::kLogIsAFile},
        {"host's log folder is a file", "", levelOne, false, false, Blocker::kHostFolderIsAFile},
        {"junk and no log folder", RandomBytes(4096, 3), levelOne + RandomBytes(4096, 4), false, false,
         Blocker::kLogIsAFile},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        TempDir host;
        WriteIni(host / "Player.ini", scenario.playerIni);
        WriteIni(host / "LOG.INI", scenario.logIni);
        if (scenario.iniAreFolders) {
            host.MakeFolder("Player.ini");
            host.MakeFolder("LOG.INI");
        }
        if (scenario.iniAreFifos) {
            ASSERT_EQ(0, mkfifo((host / "Player.ini").c_str(), 0600));
            ASSERT_EQ(0, mkfifo((host / "LOG.INI").c_str(), 0600));
        }
        std::string blocker;
        if (scenario.blocker == Blocker::kLogIsAFile) blocker = host.WriteFile("Log", "in the way");
        if (scenario.blocker == Blocker::kHostFolderIsAFile) blocker = host.WriteFile("Log/host", "in the way");

        EXPECT_EQ(0, RunTestInHostCopy(host.path(), "DISABLED_HostChild.ExportsKeepTheirAnswers"));
        if (!blocker.empty()) {
            std::ifstream in(blocker);
            std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ("in the way", contents);
        }
    }
}

}  // namespace
