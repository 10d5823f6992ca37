// Paths as Windows hosts give them and as Windows gives names back (Windows
// only: neither case exists on Linux).
//
// Hosts pass "\\?\" paths to reach long paths. Windows takes such a path as
// it is: '/' is no separator after the prefix and "?" is part of it, so every
// path the searches and checks form inside one must use '\' and keep the
// prefix whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "duruzuruz_ova.h"
#include "search_test_util.h"

namespace {

// path with a long-path prefix and '\' throughout.
std::string LongPath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "\\\\?\\" + path;
}

std::vector<RecGroupInfo> SearchFile(const std::string& folder) {
    std::vector<RecGroupInfo> groups;
    EXPECT_EQ(0, ZAZAVO_SearchFile(folder.c_str(), &groups, CollectGroup));
    return groups;
}

class LongPathPrefix : public ::testing::Test {
protected:
    void SetUp() override {
        for (int channel : {1, 2})
            disk_.MakeFileOfSize("2024-05-17/" + RecName(channel, "20240517083000"), kPlayableSize);
        disk_.MakeFileOfSize("2024-05-17/" + RecName(1, "20240517090000"), kPlayableSize);
        disk_.MakeFileOfSize("PerAlarm/E1/" + RecName(1, "20240517100000", ".flv", 0x01), kPlayableSize);
        disk_.MakeFileOfSize("PerAlarm/E2/" + RecName(2, "20240517110000", ".flv", 0x02), kPlayableSize);
    }

    TempDir disk_;
};

TEST_F(LongPathPrefix, DaySearchFormsDayPathsWithBackslashes) {
    const std::string root = LongPath(disk_.path());
    for (const std::string& given : {root, root.substr(0, root.size() - 1)}) {
        std::vector<RecDayInfo> days;
        EXPECT_EQ(0, ZAZAVO_SearchDay(given.c_str(), &days, CollectDay));
        ASSERT_EQ(1u, days.size()) << given;
        EXPECT_EQ(root + "2024-05-17\\", std::string(days[0].szPath)) << given;
    }
}

TEST_F(LongPathPrefix, FileSearchOfAPrefixedFolderFindsWhatThePlainPathFinds) {
    const std::vector<RecGroupInfo> plain = SearchFile(disk_ / "2024-05-17/");
    ASSERT_EQ(2u, plain.size());
    const std::string folder = LongPath(disk_ / "2024-05-17/");
    for (const std::string& given : {folder, folder.substr(0, folder.size() - 1)}) {
        const std::vector<RecGroupInfo> groups = SearchFile(given);
        ASSERT_EQ(plain.size(), groups.size()) << given;
        for (size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(LongPath(GroupFiles(plain[i]).front()), GroupFiles(groups[i]).front()) << given;
        }
    }
    // The alarm tree is searched sub-folder by sub-folder.
    EXPECT_EQ(2u, SearchFile(LongPath(disk_ / "PerAlarm/")).size());
}

TEST_F(LongPathPrefix, EventSearchOfAPrefixedAlarmTree) {
    std::vector<RecEventInfo> events;
    EXPECT_EQ(0, ZAZAVO_SearchEvent(LongPath(disk_ / "PerAlarm/").c_str(), &events, CollectEvent));
    EXPECT_EQ(2u, events.size());
}

// The folder check reads a '?' of the host's text as a separator, but never
// the one of the prefix.
TEST_F(LongPathPrefix, FolderCheckKeepsThePrefixWhole) {
    const std::string day = LongPath(disk_ / "2024-05-17/");
    for (const std::string& given : {day, day.substr(0, day.size() - 1)}) {
        EXPECT_EQ(0, ZAZAVO_CheckFolder(given.c_str(), 0, 0, 0, nullptr, nullptr)) << given;
    }
    EXPECT_EQ(1, ZAZAVO_CheckFolder(LongPath(disk_ / "missing/").c_str(), 0, 0, 0, nullptr, nullptr));
}

// A name with a character that the ANSI code page cannot hold comes back from
// FindFirstFileA with '?' in its place, and no path built from it reaches the
// entry: the searches leave it out (logging it at level 1) rather than report
// a path that cannot be opened. Under the UTF-8 code page every name is held.
TEST(NamesOutsideTheCodePage, SearchesLeaveOutWhatNoPathReaches) {
    namespace fs = std::filesystem;
    TempDir disk;
    const std::string held = disk.MakeFileOfSize("2024-05-17/" + RecName(1, "20240517083000"), kPlayableSize);
    const fs::path folder = fs::path(disk / "2024-05-17") / fs::path(L"\u64ad\u653e\u5668");
    fs::create_directories(folder);
    fs::copy_file(held, folder / RecName(2, "20240517090000"));

    const std::vector<RecGroupInfo> groups = SearchFile(disk / "2024-05-17/");
    std::vector<std::string> files;
    for (const RecGroupInfo& group : groups) {
        for (const std::string& file : GroupFiles(group)) files.push_back(file);
    }
    if (GetACP() == CP_UTF8) {
        EXPECT_EQ(2u, files.size());
    } else {
        EXPECT_EQ(std::vector<std::string>{held}, files);
    }
    for (const std::string& file : files) EXPECT_EQ(std::string::npos, file.find('?')) << file;
}

}  // namespace
