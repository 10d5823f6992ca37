// Groups and start times of folders of real recordings (copies of one small
// recording), searched under several time zones: the time that a file's own
// name states decides, never a folder's name nor the player's zone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/scoped_time_zone.h"
#include "reader/rec_file_cache.h"
#include "search_test_util.h"
#include "test_engine.h"

namespace {

// Every case runs once under each zone, and the expected groups and start times are the same in
// all five. A result that leans on the local zone therefore fails in at least one of them.
const char* const kZones[] = {"UTC", "Europe/Berlin", "Asia/Tokyo", "Europe/Moscow", "America/New_York"};

// One file to place in a case's folder. relative is joined to the case folder, and lastWrite is
// set afterwards. Because 0 means "leave the copy's own", a last-write time of exactly 1970-01-01
// 00:00:00 cannot be asked for.
struct FolderFile {
    std::string relative;
    long long lastWrite = 0;  // seconds since 1970 (UTC); 0 leaves the copy's own
};

// One group the search must report. relatives lists its files in the order GroupFiles must return
// them, and start is compared as text against StartText of the group's stStartTime.
struct ExpectedGroup {
    std::vector<std::string> relatives;
    const char* start;  // "YYYY-MM-DD HH:MM:SS"
};

// what labels the failure messages. folder is added after the temporary directory and before every
// relative, both when placing the files and when building the expected full paths.
struct FolderCase {
    const char* what;
    std::string folder;  // relative, ending in '/'
    std::vector<FolderFile> files;
    std::vector<ExpectedGroup> groups;
};

// Renders the same "YYYY-MM-DD HH:MM:SS" form that ExpectedGroup::start uses, so starts compare as
// strings. For example, 2012/1/1 12:00:40 gives "2012-01-01 12:00:40". Day of week and
// milliseconds are left out, so they are not checked here.
std::string StartText(const SYSTEMTIME& time) {
    char text[48];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
                  time.wMinute, time.wSecond);
    return text;
}

// Six channels at each of the stamps, channel by channel.
std::vector<FolderFile> SixChannelsAt(const std::vector<std::string>& stamps) {
    // Files go stamp by stamp and, within each stamp, channel 1 to 6, so three stamps give 18
    // files. Each file keeps lastWrite 0, so no last-write time is set.
    std::vector<FolderFile> files;
    for (const std::string& stamp : stamps) {
        for (int nChn = 1; nChn <= 6; ++nChn) files.push_back({RecName(nChn, stamp)});
    }
    return files;
}

// The six names of one stamp, in channel order, as one expected group lists them.
std::vector<std::string> SixChannelNames(const std::string& stamp) {
    std::vector<std::string> names;
    for (int nChn = 1; nChn <= 6; ++nChn) names.push_back(RecName(nChn, stamp));
    return names;
}

std::vector<FolderCase> FolderCases() {
    // 2021-03-04 05:06:07 UTC in seconds. clipA gets it and clipB one hour more, so their starts
    // read 05:06:07 and 06:06:07 in every zone, and the 05:30:00 recording must fall between them.
    const long long written = UnixSeconds(2021, 3, 4, 5, 6, 7);
    // The expected groups are ordered by start time, not by the order the files were placed: the
    // 2012-01-01 files come before the 2012-01-24 pair. Names seconds apart (12:00:00, 12:00:40,
    // 12:00:59) stay separate groups. In Europe/Berlin, 2011-03-27 02:30 falls in the hour skipped
    // by the spring clock change, yet it must still sit between 01:30 and 03:30.
    return {
        {"dates inside the grammar are read from the grammar, not from a scan of the name",
         "disk/",
         {{RecName(1, "20120124080000")},
          {RecName(2, "20120124080000")},
          {RecName(1, "20120101120000")},
          {RecName(2, "20120101120040")},
          {RecName(3, "20120101120059")}},
         {{{RecName(1, "20120101120000")}, "2012-01-01 12:00:00"},
          {{RecName(2, "20120101120040")}, "2012-01-01 12:00:40"},
          {{RecName(3, "20120101120059")}, "2012-01-01 12:00:59"},
          {{RecName(1, "20120124080000"), RecName(2, "20120124080000")}, "2012-01-24 08:00:00"}}},
        {"a date in the folder's name does not override the names' own times",
         "backup_20240517_083000/",
         SixChannelsAt({"20240517083000", "20240517090000", "20240517093000"}),
         {{SixChannelNames("20240517083000"), "2024-05-17 08:30:00"},
          {SixChannelNames("20240517090000"), "2024-05-17 09:00:00"},
          {SixChannelNames("20240517093000"), "2024-05-17 09:30:00"}}},
        {"a name outside the grammar takes the date and time of its own base name",
         "export_20240517_083000b/",
         {{"CH1_20240517_093000.flv"}, {RecName(2, "20240517093000")}},
         {{{"CH1_20240517_093000.flv", RecName(2, "20240517093000")}, "2024-05-17 09:30:00"}}},
        {"recordings dated from 1970-01-01 00:00:00 on group by their names",
         "disk/",
         {{RecName(1, "19700101000000")},
          {RecName(2, "19700101000000")},
          {RecName(1, "19700101000005")},
          {RecName(2, "19700101000005")},
          {RecName(1, "19700101003000")},
          {RecName(2, "19700101003000")}},
         {{{RecName(1, "19700101000000"), RecName(2, "19700101000000")}, "1970-01-01 00:00:00"},
          {{RecName(1, "19700101000005"), RecName(2, "19700101000005")}, "1970-01-01 00:00:05"},
          {{RecName(1, "19700101003000"), RecName(2, "19700101003000")}, "1970-01-01 00:30:00"}}},
        {"wall-clock hours that some zone skips keep their order",
         "disk/",
         {{RecName(1, "20110327013000")},
          {RecName(2, "20110327013000")},
          {RecName(1, "20110327023000")},
          {RecName(2, "20110327023000")},
          {RecName(1, "20110327033000")},
          {RecName(2, "20110327033000")}},
         {{{RecName(1, "20110327013000"), RecName(2, "20110327013000")}, "2011-03-27 01:30:00"},
          {{RecName(1, "20110327023000"), RecName(2, "20110327023000")}, "2011-03-27 02:30:00"},
          {{RecName(1, "20110327033000"), RecName(2, "20110327033000")}, "2011-03-27 03:30:00"}}},
        {"files without a time in their names keep their last-write times (UTC) among named ones",
         "disk/",
         {{"clipA.flv", written}, {RecName(1, "20210304053000")}, {"clipB.flv", written + 3600}},
         {{{"clipA.flv"}, "2021-03-04 05:06:07"},
          {{RecName(1, "20210304053000")}, "2021-03-04 05:30:00"},
          {{"clipB.flv"}, "2021-03-04 06:06:07"}}},
    };
}

class RecordingTimes : public ::testing::Test {
protected:
    // An empty path means no source to copy, so the test stops here before CopyRecording is tried.
    void SetUp() override { ASSERT_FALSE(SmallRecording().empty()) << "ffmpeg could not make the recording"; }
    // The shared reader cache must be empty after every test, so each reader the searches opened
    // has been returned to it.
    void TearDown() override { EXPECT_EQ(0u, CRecFileCache::Instance().Size()) << "every reader is handed back"; }
};

// With file information on, each group's start time is the one the reader
// gives the file that speaks for it, so the reader's start time is held to
// the same rule as the grouping.
TEST_F(RecordingTimes, GroupsAndStartTimesComeFromTheFilesOwnNamesInEveryZone) {
    // Each case and zone pair gets a new zone and a new TempDir, so no files carry over between
    // runs. The zone is set before the files are copied and their last-write times are written.
    for (const FolderCase& c : FolderCases()) {
        for (const char* zone : kZones) {
            ScopedTimeZone timeZone(zone);
            TempDir dir;
            for (const FolderFile& file : c.files) {
                const std::string path = CopyRecording(dir, c.folder + file.relative);
                // A lastWrite of 0 keeps the copy's own time.
                if (file.lastWrite != 0) SetLastWriteTime(path, file.lastWrite);
            }
            // The argument 1 turns file information on. No entries are put in readers, so every
            // file is opened by the real engine.
            TestEngine engine(1);
            std::vector<RecGroupInfo> groups;
            // Groups arrive in callback order, and that order is what the comparisons below check.
            EXPECT_EQ(0, engine.SearchFolderFiles((dir / c.folder).c_str(), &groups, CollectGroup));
            std::vector<std::vector<std::string>> expectedFiles;
            std::vector<std::string> expectedStarts;
            for (const ExpectedGroup& group : c.groups) {
                expectedFiles.emplace_back();
                // The expected paths are full paths (temporary dir, then folder, then relative),
                // matching what the search reports.
                for (const std::string& relative : group.relatives)
                    expectedFiles.back().push_back(dir / (c.folder + relative));
                expectedStarts.emplace_back(group.start);
            }
            std::vector<std::vector<std::string>> actualFiles;
            std::vector<std::string> actualStarts;
            for (const RecGroupInfo& group : groups) {
                actualFiles.push_back(GroupFiles(group));
                actualStarts.push_back(StartText(group.stStartTime));
            }
            // Whole vectors are compared, so the order of the groups and the order of the files
            // within each group both count.
            EXPECT_EQ(expectedFiles, actualFiles) << c.what << " (" << zone << ")";
            EXPECT_EQ(expectedStarts, actualStarts) << c.what << " (" << zone << ")";
        }
    }
}

}  // namespace
