// Paths at and beyond the 260-character fields of the records, at every
// export that takes a path: nothing is written past a buffer, and a record
// carries a path only when the whole path fits (259 characters and the NUL).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "duruzuruz_ova.h"
#include "reader/rec_file_cache.h"
#include "robustness/long_paths.h"

namespace {

namespace fs = std::filesystem;

const std::string kRecordingName = "02_1_80_0_2023051712000000.flv";  // 30 characters
// The longest path a 260-byte field holds, the first that does not fit, and
// lengths well past it (the last beyond what the file system takes at all).
constexpr size_t kLongest = 259;
const size_t kLimitLengths[] = {258, 259, 260, 261, 400};

std::vector<RecGroupInfo> SearchFiles(const std::string& folder, int* pResult = nullptr) {
    std::vector<RecGroupInfo> groups;
    const int result = ZAZAVO_SearchFile(folder.c_str(), &groups, [](RecGroupInfo* pInfo, void* pUser) {
        static_cast<std::vector<RecGroupInfo>*>(pUser)->push_back(*pInfo);
        return 0;
    });
    if (pResult != nullptr) *pResult = result;
    return groups;
}

std::vector<RecGroupInfo> SearchMatch(const std::string& file, int* pResult) {
    std::vector<RecGroupInfo> groups;
    *pResult = ZAZAVO_SearchMatchFile(file.c_str(), &groups, [](RecGroupInfo* pInfo, void* pUser) {
        static_cast<std::vector<RecGroupInfo>*>(pUser)->push_back(*pInfo);
        return 0;
    });
    return groups;
}

std::vector<RecDayInfo> SearchDays(const std::string& root) {
    std::vector<RecDayInfo> days;
    EXPECT_EQ(0, ZAZAVO_SearchDay(root.c_str(), &days, [](RecDayInfo* pInfo, void* pUser) {
                  static_cast<std::vector<RecDayInfo>*>(pUser)->push_back(*pInfo);
                  return 0;
              }));
    return days;
}

std::vector<RecEventInfo> SearchEvents(const std::string& root) {
    std::vector<RecEventInfo> events;
    ZAZAVO_SearchEvent(root.c_str(), &events, [](RecEventInfo* pInfo, void* pUser) {
        static_cast<std::vector<RecEventInfo>*>(pUser)->push_back(*pInfo);
        return 0;
    });
    return events;
}

// Every path of the record ends inside its field and names an existing file.
void ExpectWholePaths(const RecGroupInfo& group) {
    ASSERT_GE(group.nFileCount, 0);
    ASSERT_LE(group.nFileCount, ZAZAVO_MAX_GROUP_FILES);
    for (int i = 0; i < group.nFileCount; ++i) {
        ASSERT_TRUE(EndsInside(group.szFileName[i]));
        EXPECT_TRUE(fs::is_regular_file(group.szFileName[i])) << group.szFileName[i];
    }
    for (const auto& picture : group.szPicName) {
        ASSERT_TRUE(EndsInside(picture));
        if (picture[0] == '\0') break;
        EXPECT_TRUE(fs::is_regular_file(picture)) << picture;
    }
}

class PathLimits : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(0u, CRecFileCache::Instance().Size()); }
    TempDir dir_;
};

TEST_F(PathLimits, FileSearchReportsOnlyWholePaths) {
    for (size_t length : kLimitLengths) {
        const std::string tag = "f" + std::to_string(length);
        const std::string file = MakeFileOfLength(dir_, tag, length, kRecordingName);
        const std::string folder = file.substr(0, file.size() - kRecordingName.size());
        const std::vector<RecGroupInfo> groups = SearchFiles(folder);
        if (length > kLongest) {
            EXPECT_TRUE(groups.empty()) << length;
            continue;
        }
        ASSERT_EQ(1u, groups.size()) << length;
        ExpectWholePaths(groups[0]);
        EXPECT_EQ(file, groups[0].szFileName[0]);
        EXPECT_EQ(2023, groups[0].stStartTime.wYear);
    }
}

TEST_F(PathLimits, FileSearchOfLongFolderArguments) {
    for (size_t length : {kLongest, kLongest + 1, size_t{400}}) {
        const std::string folder = MakeFolderOfLength(dir_, "a" + std::to_string(length), length);
        std::ofstream(folder + kRecordingName) << PlayableSizedJunk();
        // With and without the trailing separator; no recording path fits.
        for (const std::string& argument : {folder, folder.substr(0, folder.size() - 1)}) {
            int result = -1;
            EXPECT_TRUE(SearchFiles(argument, &result).empty()) << length;
            EXPECT_EQ(0, result) << length;
        }
    }
}

TEST_F(PathLimits, MatchFileSearchOfLongPaths) {
    for (size_t length : kLimitLengths) {
        const std::string file = MakeFileOfLength(dir_, "m" + std::to_string(length), length, kRecordingName);
        int result = -1;
        const std::vector<RecGroupInfo> groups = SearchMatch(file, &result);
        if (length > kLongest) {
            EXPECT_EQ(1, result) << length;
            EXPECT_TRUE(groups.empty()) << length;
            continue;
        }
        EXPECT_EQ(0, result) << length;
        ASSERT_EQ(1u, groups.size()) << length;
        ExpectWholePaths(groups[0]);
        EXPECT_EQ(file, groups[0].szFileName[0]);
    }
}

TEST_F(PathLimits, DaySearchReportsOnlyWholePaths) {
    const std::string day = "2023-05-17";
    for (size_t length : kLimitLengths) {
        // The day folder's path, with its separator, has the row's length.
        const std::string root = MakeFolderOfLength(dir_, "d" + std::to_string(length), length - day.size() - 1);
        fs::create_directory(root + day);
        const std::vector<RecDayInfo> days = SearchDays(root);
        if (length > kLongest) {
            EXPECT_TRUE(days.empty()) << length;
            continue;
        }
        ASSERT_EQ(1u, days.size()) << length;
        ASSERT_TRUE(EndsInside(days[0].szPath));
        EXPECT_EQ(root + day + "/", days[0].szPath);
        EXPECT_EQ(2023, days[0].nYear);
    }
}

TEST_F(PathLimits, EventSearchReadsOnlyWholePaths) {
    // An alarm tree whose one event folder holds one recording of the row's
    // path length; its alarm mask and time come from that whole name.
    const std::string eventFolder = "PerAlarm/0_230517120000_1_2/";
    for (size_t length : kLimitLengths) {
        const std::string tag = "e" + std::to_string(length);
        const std::string root = MakeFolderOfLength(dir_, tag, length - eventFolder.size() - kRecordingName.size());
        fs::create_directories(root + eventFolder);
        std::ofstream(root + eventFolder + kRecordingName) << "x";
        ASSERT_EQ(length, (root + eventFolder + kRecordingName).size());
        const std::vector<RecEventInfo> events = SearchEvents(root + "PerAlarm/");
        if (length > kLongest) {
            EXPECT_TRUE(events.empty()) << length;
            continue;
        }
        ASSERT_EQ(1u, events.size()) << length;
        EXPECT_EQ(0x80u, events[0].nAlarmMask);
        EXPECT_EQ(2023, events[0].stTime.wYear);
        EXPECT_EQ(12, events[0].stTime.wHour);
    }
}

TEST_F(PathLimits, FolderCheckSeesOnlyWholePaths) {
    // Without information wanted a recording name is enough for the check.
    for (size_t length : kLimitLengths) {
        const std::string file = MakeFileOfLength(dir_, "c" + std::to_string(length), length, kRecordingName);
        const std::string folder = file.substr(0, file.size() - kRecordingName.size());
        EXPECT_EQ(length > kLongest ? 1 : 0, ZAZAVO_CheckFolder(folder.c_str(), 0, 0, 0, nullptr, nullptr)) << length;
    }
}

// The records handed in are written exactly, never past their sizes.
TEST_F(PathLimits, FileCheckWritesInsideTheCallersRecords) {
    struct Guarded {
        TerminalInfo terminal;
        uint8_t after1[64];
        IONameInfo ioName;
        uint8_t after2[64];
    };
    for (size_t length : kLimitLengths) {
        const std::string file = MakeFileOfLength(dir_, "k" + std::to_string(length), length, kRecordingName);
        Guarded guarded;
        std::memset(&guarded, 0xA5, sizeof guarded);
        // A file that is no recording fails the open at any length.
        EXPECT_EQ(1, ZAZAVO_CheckFile(file.c_str(), 0, 0, 1, &guarded.terminal, &guarded.ioName)) << length;
        for (uint8_t b : guarded.after1) ASSERT_EQ(0xA5, b);
        for (uint8_t b : guarded.after2) ASSERT_EQ(0xA5, b);
    }
}

TEST_F(PathLimits, OpeningLongPathsOfNoRecording) {
    std::vector<std::string> paths;
    for (size_t length : kLimitLengths) {
        paths.push_back(MakeFileOfLength(dir_, "o" + std::to_string(length), length, kRecordingName));
    }
    paths.push_back(dir_.path() + std::string(5000, 'n') + ".flv");  // beyond what the file system takes
    paths.push_back(MakeFolderOfLength(dir_, "dir", 400));           // a folder
    for (const std::string& path : paths) {
        ZAZAVO_HANDLE handle = &handle;
        EXPECT_NE(0, ZAZAVO_FEOpenFile(path.c_str(), 1, 0, 0, 0, &handle)) << path.size();
        EXPECT_EQ(static_cast<void*>(&handle), handle) << path.size();
    }
}

TEST_F(PathLimits, FileNameCheckOfAnyLength) {
    for (size_t length : {size_t{259}, size_t{260}, size_t{400}, size_t{5000}}) {
        const std::string flv = "/" + std::string(length - 5, 'a') + ".flv";
        const std::string dat = "/" + std::string(length - 5, 'a') + ".dat";
        EXPECT_EQ(0, ZAZAVO_CheckFileName(flv.c_str())) << length;
        EXPECT_EQ(1, ZAZAVO_CheckFileName(dat.c_str())) << length;
    }
}

}  // namespace
