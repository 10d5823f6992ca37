/*
 * Helpers for the search tests, which create recordings and expected results and then read and
 * compare search output. A test places files with CopyRecording (copies of the one SmallRecording)
 * or MakeFolderOfLength, then runs a search whose callback is CollectGroup, CollectDay or
 * CollectEvent with a vector as the user value. Results are read back through FirstFiles,
 * GroupFiles or GroupPictures. They can also be compared with an expected record built from
 * ZeroGroup by AddGroupFile and AddGroupPicture, using ExpectSameGroup.
 */
#include "search_test_util.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/recordings.h"

namespace fs = std::filesystem;

// For example, RecName(1, "20120101120000") gives "02_1_0_0_2012010112000000.flv". nMask is
// printed in uppercase hex (0x1A becomes "1A"), and the name is cut to 127 characters.
std::string RecName(int nChn, const std::string& stamp, const std::string& ext, unsigned nMask) {
    char name[128];
    std::snprintf(name, sizeof(name), "02_%d_%X_0_%s00%s", nChn, nMask, stamp.c_str(), ext.c_str());
    return name;
}

// timegm reads the fields as UTC whatever the current zone is, so a ScopedTimeZone does not change
// the result. UnixSeconds(1970, 1, 1, 0, 0, 0) is 0.
long long UnixSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<long long>(timegm(&tm));
}

// The function-local statics are made on the first call only. s_dir is declared first, so it
// exists while the lambda writes into it and lasts until the program ends. Every later call
// answers the same path, or the same empty string if making the recording failed.
const std::string& SmallRecording() {
    static TempDir s_dir;
    static const std::string s_path = [] {
        RecordingOptions options;
        options.seconds = 1.0;
        return MakeRecording(s_dir / "small.flv", options);
    }();
    return s_path;
}

std::string CopyRecording(const TempDir& dir, const std::string& relative) {
    const fs::path target = fs::path(dir.path()) / relative;
    fs::create_directories(target.parent_path());
    // copy_file with default options throws if the target already exists, so each relative path
    // can be used only once per dir.
    fs::copy_file(SmallRecording(), target);
    return target.string();
}

std::string MakeFolderOfLength(const TempDir& dir, size_t length) {
    std::string path = dir.path();
    // The directory's path plus at least one component and its '/' must fit inside length.
    EXPECT_LT(path.size() + 2, length);
    // Components of at most 200 characters, each followed by '/'.
    while (path.size() < length) {
        const size_t remaining = length - path.size();
        // Leave at least two characters ("x/") for the next component.
        const size_t component = remaining - 1 <= 200 ? remaining - 1 : std::min<size_t>(200, remaining - 3);
        path += std::string(component, 'd') + "/";
    }
    fs::create_directories(path);
    EXPECT_EQ(length, path.size());
    return path;
}

// memset clears padding bytes as well, which the whole-record memcmp in ExpectSameGroup compares.
RecGroupInfo ZeroGroup() {
    RecGroupInfo group;
    std::memset(&group, 0, sizeof(group));
    return group;
}

void AddGroupFile(RecGroupInfo& group, const std::string& path, int nChn, uint32_t nFlag) {
    // The caller must keep nFileCount below ZAZAVO_MAX_GROUP_FILES. The path is cut to fit
    // ZAZAVO_MAX_PATH bytes, terminator included.
    const int i = group.nFileCount++;
    std::snprintf(group.szFileName[i], ZAZAVO_MAX_PATH, "%s", path.c_str());
    group.nChn[i] = nChn;
    group.nFileFlag[i] = nFlag;
}

void AddGroupPicture(RecGroupInfo& group, const std::string& path) {
    // The first empty slot is used, so pictures stay packed from slot 0 as GroupPictures expects.
    // When every slot is full, the path is dropped.
    for (auto& picture : group.szPicName) {
        if (picture[0] == '\0') {
            std::snprintf(picture, ZAZAVO_MAX_PATH, "%s", path.c_str());
            return;
        }
    }
}

// Unlike StartText, this also checks the day of week and the milliseconds.
void ExpectSameTime(const SYSTEMTIME& expected, const SYSTEMTIME& actual) {
    EXPECT_EQ(expected.wYear, actual.wYear);
    EXPECT_EQ(expected.wMonth, actual.wMonth);
    EXPECT_EQ(expected.wDayOfWeek, actual.wDayOfWeek);
    EXPECT_EQ(expected.wDay, actual.wDay);
    EXPECT_EQ(expected.wHour, actual.wHour);
    EXPECT_EQ(expected.wMinute, actual.wMinute);
    EXPECT_EQ(expected.wSecond, actual.wSecond);
    EXPECT_EQ(expected.wMilliseconds, actual.wMilliseconds);
}

void ExpectSameGroup(const RecGroupInfo& expected, const RecGroupInfo& actual) {
    EXPECT_EQ(expected.nFileCount, actual.nFileCount);
    // Every slot is checked, including those past nFileCount, so unused slots must match the zeros
    // of ZeroGroup.
    for (int i = 0; i < ZAZAVO_MAX_GROUP_FILES; ++i) {
        EXPECT_STREQ(expected.szFileName[i], actual.szFileName[i]) << "file " << i;
        EXPECT_STREQ(expected.szPicName[i], actual.szPicName[i]) << "picture " << i;
        EXPECT_EQ(expected.nChn[i], actual.nChn[i]) << "channel " << i;
        EXPECT_EQ(expected.nFileFlag[i], actual.nFileFlag[i]) << "flag " << i;
    }
    ExpectSameTime(expected.stStartTime, actual.stStartTime);
    EXPECT_EQ(expected.nDuration, actual.nDuration);
    EXPECT_EQ(0, std::memcmp(&expected.stIOName, &actual.stIOName, sizeof(IONameInfo)));
    EXPECT_EQ(0, std::memcmp(expected.reserved, actual.reserved, sizeof(expected.reserved)));
    // This catches any difference the named fields miss, padding included.
    EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof(RecGroupInfo))) << "whole record";
}

int CollectGroup(RecGroupInfo* pInfo, void* pUser) {
    // pUser must point to a vector of this exact record type, and the record is copied by value.
    static_cast<std::vector<RecGroupInfo>*>(pUser)->push_back(*pInfo);
    return 0;
}

int CollectDay(RecDayInfo* pInfo, void* pUser) {
    static_cast<std::vector<RecDayInfo>*>(pUser)->push_back(*pInfo);
    return 0;
}

int CollectEvent(RecEventInfo* pInfo, void* pUser) {
    static_cast<std::vector<RecEventInfo>*>(pUser)->push_back(*pInfo);
    return 0;
}

std::vector<std::string> FirstFiles(const std::vector<RecGroupInfo>& groups) {
    std::vector<std::string> files;
    for (const RecGroupInfo& group : groups) files.emplace_back(group.szFileName[0]);
    return files;
}

std::vector<std::string> GroupFiles(const RecGroupInfo& group) {
    std::vector<std::string> files;
    // The loop is bounded by both the count and the array size, so a count above
    // ZAZAVO_MAX_GROUP_FILES reads no further than the array.
    for (int i = 0; i < group.nFileCount && i < ZAZAVO_MAX_GROUP_FILES; ++i) files.emplace_back(group.szFileName[i]);
    return files;
}

std::vector<std::string> GroupPictures(const RecGroupInfo& group) {
    std::vector<std::string> pictures;
    for (const auto& picture : group.szPicName) {
        // A picture after an empty slot is not listed.
        if (picture[0] == '\0') break;
        pictures.emplace_back(picture);
    }
    return pictures;
}
