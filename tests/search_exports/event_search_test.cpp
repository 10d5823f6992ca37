/*
 * Exercises ZAZAVO_SearchEvent, which walks a PerAlarm tree and reports one RecEventInfo per event
 * folder, built from the first recording in it that fits the name grammar. The alarm mask comes
 * from the recording's name; the time comes from the name's time token, else from the event
 * folder's name, else from the file's last write time in local time. Every expected record has
 * type 2 and flag 1, and records are compared whole.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "duruzuruz_ova.h"
#include "search_test_util.h"

namespace {

namespace fs = std::filesystem;

RecEventInfo ExpectedEvent(const SYSTEMTIME& time, uint32_t nAlarmMask) {
    RecEventInfo info;
    // Zeroing lets the whole-record compare catch any byte the search leaves unset.
    std::memset(&info, 0, sizeof(info));
    info.stTime = time;
    info.nType = 2;
    info.nAlarmMask = nAlarmMask;
    info.nFlag = 1;
    return info;
}

void ExpectSameEvent(const RecEventInfo& expected, const RecEventInfo& actual) {
    ExpectSameTime(expected.stTime, actual.stTime);
    EXPECT_EQ(expected.nType, actual.nType);
    EXPECT_EQ(expected.nAlarmMask, actual.nAlarmMask);
    EXPECT_EQ(expected.nFlag, actual.nFlag);
    EXPECT_EQ(expected.reserved, actual.reserved);
    EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof(RecEventInfo))) << "whole record";
}

std::vector<RecEventInfo> SearchEvent(const std::string& folder, int expectedResult = 0) {
    std::vector<RecEventInfo> events;
    EXPECT_EQ(expectedResult, ZAZAVO_SearchEvent(folder.c_str(), &events, CollectEvent));
    return events;
}

TEST(EventSearch, OneEventPerEventFolderFromItsFirstRecording) {
    TempDir disk;
    for (const char* folder : {"PerAlarm/E1/", "PerAlarm/E2/", "PerAlarm/E3/"}) disk.MakeFolder(folder);
    // E1 holds two recordings; only the first, mask 0x80 at 10:30:00, becomes the event.
    disk.WriteFile("PerAlarm/E1/" + RecName(1, "20230517103000", ".flv", 0x80), "");
    disk.WriteFile("PerAlarm/E1/" + RecName(2, "20230517103005", ".flv", 0x01), "");
    disk.WriteFile("PerAlarm/E2/" + RecName(3, "20230518080000", ".jpg", 0x1A), "");  // any extension counts
    disk.WriteFile("PerAlarm/E2/" + RecName(4, "20230518090000", ".flv", 0x02), "");
    disk.WriteFile("PerAlarm/E3/0.flv", "");  // listed first, outside the grammar: no event
    disk.WriteFile("PerAlarm/E3/" + RecName(5, "20230519120000", ".flv", 0xFFFFFFFF), "");

    const std::vector<RecEventInfo> expected = {
        ExpectedEvent(MakeTime(2023, 5, 17, 10, 30, 0), 0x80),
        ExpectedEvent(MakeTime(2023, 5, 18, 8, 0, 0), 0x1A),
        ExpectedEvent(MakeTime(2023, 5, 19, 12, 0, 0), 0xFFFFFFFF),
    };
    // E2 gives mask 0x1A from its .jpg and E3 gives mask 0xFFFFFFFF after skipping 0.flv, three
    // events in all.
    const std::vector<RecEventInfo> events = SearchEvent(disk / "PerAlarm/");
    ASSERT_EQ(expected.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) ExpectSameEvent(expected[i], events[i]);
}

TEST(EventSearch, FoldersListedAfterTheFirstRecordingAreNotVisited) {
    TempDir disk;
    disk.WriteFile("PerAlarm/00/" + RecName(1, "20230517100000", ".flv", 1), "");
    disk.WriteFile("PerAlarm/" + RecName(2, "20230517110000", ".flv", 2), "");
    disk.WriteFile("PerAlarm/Z/" + RecName(3, "20230517120000", ".flv", 3), "");
    // 00 is listed before the recording directly in PerAlarm and is visited; once that recording
    // is reached, Z is left unvisited.
    const std::vector<RecEventInfo> events = SearchEvent(disk / "PerAlarm/");
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(1u, events[0].nAlarmMask);
    EXPECT_EQ(2u, events[1].nAlarmMask);
}

TEST(EventSearch, AFolderHoldingPerAlarmIsAnAlarmTree) {
    // Its sub-folders are entered, but one that is no alarm tree itself
    // ("other") reports nothing.
    TempDir disk;
    disk.WriteFile("PerAlarm/E1/" + RecName(1, "20230517100000", ".flv", 4), "");
    disk.WriteFile("other/" + RecName(1, "20230517100000", ".flv", 8), "");
    // Searching the folder that holds PerAlarm finds only E1's event, mask 4; the mask 8 under
    // other is not reported.
    const std::vector<RecEventInfo> events = SearchEvent(disk.path());
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(4u, events[0].nAlarmMask);
}

TEST(EventSearch, OutsideAnAlarmTreeNothingIsReported) {
    TempDir disk;
    disk.WriteFile("Alarms/" + RecName(1, "20230517100000"), "");
    disk.WriteFile("peralarm/" + RecName(1, "20230517100000"), "");
    // Folder names other than PerAlarm, including peralarm in lower case, are not alarm trees.
    EXPECT_TRUE(SearchEvent(disk / "Alarms/").empty());
    EXPECT_TRUE(SearchEvent(disk / "peralarm/").empty());
    EXPECT_TRUE(SearchEvent(disk.path()).empty());
}

TEST(EventSearch, TimeFromTheFolderNameOrTheLocalLastWriteTime) {
    TempDir disk;
    // The name's own time token gives no time here.
    disk.WriteFile("PerAlarm/0_230517103000_1_2/02_1_40_0_x.flv", "");
    const std::string dated = disk.WriteFile("PerAlarm/plain/02_2_20_0_x.flv", "");
    // The plain folder has no time in its name, so this file's last write time is used.
    SetLastWriteTime(dated, UnixSeconds(2023, 7, 1, 10, 0, 0));

    // TZ is saved and restored around the search, with tzset after each change, so the local
    // conversion sees Berlin and later tests see the old zone.
    const char* szOldZone = std::getenv("TZ");
    const std::string oldZone = szOldZone != nullptr ? szOldZone : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const std::vector<RecEventInfo> events = SearchEvent(disk / "PerAlarm/");
    if (szOldZone != nullptr) {
        setenv("TZ", oldZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();

    ASSERT_EQ(2u, events.size());
    ExpectSameEvent(ExpectedEvent(MakeTime(2023, 5, 17, 10, 30, 0), 0x40), events[0]);
    // 10:00 UTC is 12:00 summer time in Berlin; the conversion fills the day of week.
    SYSTEMTIME local = MakeTime(2023, 7, 1, 12, 0, 0);
    // 6 is Saturday, the weekday of 2023-07-01.
    local.wDayOfWeek = 6;
    ExpectSameEvent(ExpectedEvent(local, 0x20), events[1]);
}

TEST(EventSearchBadInput, NullCallbackOrFolder) {
    TempDir disk;
    disk.WriteFile("PerAlarm/E1/" + RecName(1, "20230517100000"), "");
    // Unlike the day search, a null callback or a null folder answers 1; an empty or missing
    // folder answers 0 with no events.
    EXPECT_EQ(1, ZAZAVO_SearchEvent((disk / "PerAlarm/").c_str(), nullptr, nullptr));
    EXPECT_EQ(1, ZAZAVO_SearchEvent(nullptr, nullptr, CollectEvent));
    EXPECT_TRUE(SearchEvent("").empty());
    EXPECT_TRUE(SearchEvent(disk / "PerAlarm/missing/").empty());
}

TEST(EventSearchBadInput, FolderWithoutTrailingSeparator) {
    TempDir disk;
    disk.WriteFile("PerAlarm/E1/" + RecName(1, "20230517100000", ".flv", 3), "");
    const std::vector<RecEventInfo> events = SearchEvent(disk / "PerAlarm");
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(3u, events[0].nAlarmMask);
}

TEST(EventSearchBadInput, PathsThatDoNotFitAreLeftOut) {
    const std::string name = RecName(1, "20230517100000", ".flv", 9);
    for (size_t pathLength : {258u, 259u, 260u, 261u}) {
        TempDir disk;
        // The subtracted 3 and 9 leave room for E1/ and PerAlarm/, so the recording's full path is
        // exactly pathLength; only paths up to 259 characters are reported.
        const std::string top = MakeFolderOfLength(disk, pathLength - name.size() - 3 - 9) + "PerAlarm/";
        fs::create_directories(top + "E1");
        { std::ofstream(top + "E1/" + name); }
        EXPECT_EQ(pathLength <= 259 ? 1u : 0u, SearchEvent(top).size()) << pathLength;
    }
}

}  // namespace
