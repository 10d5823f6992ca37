/*
 * Tests the record grouping, filtering and selecting done through the engine's CRecSearch side.
 * GroupRecFiles keys each record by a start time, taken from its name or else from the file's
 * last-write time. It merges keys that lie close together and appends groups of at most 16 records
 * sorted by channel. FilterGroupFiles keeps a group's files by duration or file size, and
 * SelectGroupByFile narrows a list to the first group naming a file. The helpers build records the
 * way the folder scan would, and the fixture pins UTC so name times and expected seconds agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_dir.h"
#include "search/file_search_flv.h"
#include "search_test_support.h"

namespace {

// Typed as the CRecSearch base, since every call tested in this file goes through it.
CRecSearch* Engine() { return CFileSearchFLV::GetInstance(); }

// 2020-01-01 10:00:00 UTC.
constexpr long long kBaseTime = 1577872800;

// Reads a Unix time as UTC, with milliseconds left at 0; e.g. 1577881805 gives 2020-01-01
// 12:30:05, matching what GroupRecFiles reads back from a name under the UTC fixture.
SYSTEMTIME UtcTime(long long unixSeconds) {
    const std::time_t moment = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
    gmtime_r(&moment, &utc);
    SYSTEMTIME time{};
    time.wYear = static_cast<uint16_t>(utc.tm_year + 1900);
    time.wMonth = static_cast<uint16_t>(utc.tm_mon + 1);
    time.wDay = static_cast<uint16_t>(utc.tm_mday);
    time.wHour = static_cast<uint16_t>(utc.tm_hour);
    time.wMinute = static_cast<uint16_t>(utc.tm_min);
    time.wSecond = static_cast<uint16_t>(utc.tm_sec);
    return time;
}

// A record as the folder scan makes it for a recording named after its start.
RecFileInfo Recording(long long startTime, int chn) {
    RecFileInfo file{};
    file.stStartTime = UtcTime(startTime);
    file.nChn = chn;
    file.nFileFlag = 1;
    const SYSTEMTIME& t = file.stStartTime;
    // The token is the start time plus "00": channel 1 at 12:30:05 gives
    // "rec/02_1_0_0_2020010112300500.flv", so GroupRecFiles can key the record from its name.
    std::snprintf(file.szFileName, sizeof(file.szFileName), "rec/02_%d_0_0_%04u%02u%02u%02u%02u%02u00.flv", chn,
                  t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return file;
}

// Takes the path as given, with the flag left 0; for the "plain/clip_*.flv" files below, whose
// names hold no time, the key comes from the last-write time.
RecFileInfo RecordForPath(const std::string& path, long long startTime, int chn) {
    RecFileInfo file{};
    file.stStartTime = UtcTime(startTime);
    file.nChn = chn;
    std::snprintf(file.szFileName, sizeof(file.szFileName), "%s", path.c_str());
    return file;
}

std::vector<int> Channels(const RecGroupInfo& group) {
    // nFileCount is clamped to 0..16, so a damaged count cannot read past 16 channel entries.
    return std::vector<int>(group.nChn, group.nChn + std::max(0, std::min(group.nFileCount, 16)));
}

std::vector<int> Sizes(const std::vector<RecGroupInfo>& groups) {
    std::vector<int> sizes;
    for (const RecGroupInfo& group : groups) sizes.push_back(group.nFileCount);
    return sizes;
}

class GroupRecFiles : public ::testing::Test {
protected:
    // Each test starts in UTC; a test may stack another zone on top.
    ScopedTimeZone timeZone_{"UTC"};
};

TEST_F(GroupRecFiles, EmptyListAppendsNothing) {
    std::vector<RecGroupInfo> groups(1);
    groups[0].nFileCount = 3;
    // An empty input returns false and leaves the existing group as it was.
    EXPECT_FALSE(Engine()->GroupRecFiles({}, groups));
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ(3, groups[0].nFileCount);
}

TEST_F(GroupRecFiles, WorkedExampleGivesWholeRecords) {
    // 12:30:05, 12:30:02 and 12:35:00 on 2020-01-01, channels 1, 2, 3.
    const long long noon = 1577881800;  // 12:30:00
    // The first two start 3 s apart and share a group, and the third, 295 s later, forms its own;
    // the group takes channel 1's 12:30:05 although channel 2 started earlier.
    const std::vector<RecFileInfo> files = {Recording(noon + 5, 1), Recording(noon + 2, 2), Recording(noon + 300, 3)};
    std::vector<RecGroupInfo> groups(1);  // appended behind what is there
    ASSERT_TRUE(Engine()->GroupRecFiles(files, groups));
    ASSERT_EQ(3u, groups.size());

    RecGroupInfo first{};
    first.nFileCount = 2;
    first.stStartTime = files[0].stStartTime;
    for (int i = 0; i < 2; ++i) {
        std::memcpy(first.szFileName[i], files[i].szFileName, sizeof(first.szFileName[i]));
        first.nChn[i] = files[i].nChn;
        first.nFileFlag[i] = 1;
    }
    RecGroupInfo second{};
    second.nFileCount = 1;
    second.stStartTime = files[2].stStartTime;
    std::memcpy(second.szFileName[0], files[2].szFileName, sizeof(second.szFileName[0]));
    second.nChn[0] = 3;
    second.nFileFlag[0] = 1;

    // Comparing whole structures requires every field not set above, such as picture names,
    // duration and unused slots, to stay zero.
    EXPECT_EQ(0, std::memcmp(&first, &groups[1], sizeof(RecGroupInfo)));
    EXPECT_EQ(0, std::memcmp(&second, &groups[2], sizeof(RecGroupInfo)));
    EXPECT_EQ((std::vector<int>{1, 2}), Channels(groups[1]));
    EXPECT_EQ("2020-01-01 12:30:05", DateTimeText(groups[1].stStartTime));
    EXPECT_EQ("2020-01-01 12:35:00", DateTimeText(groups[2].stStartTime));
}

TEST_F(GroupRecFiles, SortsByChannelAndTakesTheFirstStartTime) {
    std::vector<RecFileInfo> files = {Recording(kBaseTime, 3), Recording(kBaseTime, 1), Recording(kBaseTime, 2)};
    // Distinct milliseconds mark which record supplied the group's start time.
    for (size_t i = 0; i < files.size(); ++i) files[i].stStartTime.wMilliseconds = static_cast<uint16_t>(100 + i);
    std::vector<RecGroupInfo> groups;
    ASSERT_TRUE(Engine()->GroupRecFiles(files, groups));
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Channels(groups[0]));
    EXPECT_STREQ(files[1].szFileName, groups[0].szFileName[0]);
    EXPECT_STREQ(files[0].szFileName, groups[0].szFileName[2]);
    EXPECT_EQ(101, groups[0].stStartTime.wMilliseconds);  // channel 1's record
}

TEST_F(GroupRecFiles, MergesNearGroups) {
    struct Batch {
        long long offset;  // seconds after 10:00:00
        int count;
    };
    struct Case {
        const char* name;
        std::vector<Batch> batches;
        std::vector<int> sizes;
    };
    // Keys at most 3 s apart merge, step by step along a chain, so 0-3-6-9 becomes one group
    // spanning 9 s. A merge happens only if the result holds at most 15 records, so 8+8 and 15+1
    // stay apart while the later 1 joins the second 8. Twenty records in one second keep 16.
    const Case cases[] = {
        {"3 s apart", {{0, 1}, {3, 1}}, {2}},
        {"4 s apart", {{0, 1}, {4, 1}}, {1, 1}},
        {"chain 0-3-6", {{0, 1}, {3, 1}, {6, 1}}, {3}},
        {"chain 0-3-6-9", {{0, 1}, {3, 1}, {6, 1}, {9, 1}}, {4}},
        {"0-3 then 7", {{0, 1}, {3, 1}, {7, 1}}, {2, 1}},
        {"8 + 8", {{0, 8}, {1, 8}}, {8, 8}},
        {"8 + 7", {{0, 8}, {1, 7}}, {15}},
        {"7 + 8", {{0, 7}, {1, 8}}, {15}},
        {"15 + 1", {{0, 15}, {2, 1}}, {15, 1}},
        {"8 + 8, then 1", {{0, 8}, {1, 8}, {2, 1}}, {8, 9}},
        {"20 in one second", {{0, 20}}, {16}},
    };
    for (const Case& c : cases) {
        std::vector<RecFileInfo> files;
        int chn = 0;
        for (const Batch& batch : c.batches) {
            // Channels count up across batches, so every record has its own channel and a
            // whole-second start.
            for (int i = 0; i < batch.count; ++i) files.push_back(Recording(kBaseTime + batch.offset, ++chn));
        }
        std::vector<RecGroupInfo> groups;
        EXPECT_TRUE(Engine()->GroupRecFiles(files, groups)) << c.name;
        EXPECT_EQ(c.sizes, Sizes(groups)) << c.name;
    }
}

TEST_F(GroupRecFiles, MidnightSeparatesGroups) {
    const long long midnight = 1577923200;  // 2020-01-02 00:00:00
    struct Case {
        long long first, second;
        std::vector<int> sizes;
    };
    // Two seconds apart never merge across midnight, but do on either side of it.
    const Case cases[] = {
        {midnight - 1, midnight + 1, {1, 1}},
        {midnight - 3, midnight - 1, {2}},
        {midnight + 1, midnight + 3, {2}},
    };
    for (const Case& c : cases) {
        std::vector<RecGroupInfo> groups;
        Engine()->GroupRecFiles({Recording(c.first, 1), Recording(c.second, 2)}, groups);
        EXPECT_EQ(c.sizes, Sizes(groups)) << c.first;
    }
}

TEST_F(GroupRecFiles, KeepsTheSixteenLowestChannels) {
    std::vector<RecFileInfo> files;
    // Channels arrive from 20 down to 1, so the sort has to reorder them; 17 to 20 are left out.
    for (int chn = 20; chn >= 1; --chn) files.push_back(Recording(kBaseTime, chn));
    std::vector<RecGroupInfo> groups;
    ASSERT_TRUE(Engine()->GroupRecFiles(files, groups));
    ASSERT_EQ(1u, groups.size());
    std::vector<int> expected;
    for (int chn = 1; chn <= 16; ++chn) expected.push_back(chn);
    EXPECT_EQ(expected, Channels(groups[0]));
    // files[19 - i] holds channel i + 1.
    for (int i = 0; i < 16; ++i) EXPECT_STREQ(files[19 - i].szFileName, groups[0].szFileName[i]);
}

TEST_F(GroupRecFiles, LastWriteTimeIsTheFallbackKey) {
    // East of UTC, a last-write time just after 1970 read as local time lies
    // before 1970: the key then comes from the last-write time itself.
    ScopedTimeZone berlin("Europe/Berlin");
    TempDir dir;
    const std::string a = dir.WriteFile("plain/clip_a.flv", "x");
    const std::string b = dir.WriteFile("plain/clip_b.flv", "x");
    const std::string epoch = dir.WriteFile("plain/clip_epoch.flv", "x");
    const std::string first = dir.WriteFile("plain/clip_first.flv", "x");
    SetLastWriteTime(a, kBaseTime);
    SetLastWriteTime(b, kBaseTime + 2);
    SetLastWriteTime(epoch, 0);  // key 0: no key
    SetLastWriteTime(first, 1);  // key 1: the first valid key
    // b comes before a, and the key-0 record is mixed in, to show that order comes from the keys
    // and not from the list.
    const std::vector<RecFileInfo> files = {
        RecordForPath(b, kBaseTime + 2, 0),
        RecordForPath(a, kBaseTime, 0),
        RecordForPath(epoch, 0, 0),
        RecordForPath(first, 1, 0),
        RecordForPath(dir / "plain/gone.flv", 0, 0),
    };
    std::vector<RecGroupInfo> groups;
    ASSERT_TRUE(Engine()->GroupRecFiles(files, groups));
    // "first" (key 1) stands alone and a and b, 2 s apart, merge; the key-0 record and the missing
    // file join no group.
    ASSERT_EQ((std::vector<int>{1, 2}), Sizes(groups));
    EXPECT_EQ(first, groups[0].szFileName[0]);

    groups.clear();
    // When no record yields a key, the call returns false and appends nothing.
    EXPECT_FALSE(Engine()->GroupRecFiles({RecordForPath(dir / "plain/gone.flv", 0, 0)}, groups));
    EXPECT_TRUE(groups.empty());
}

TEST_F(GroupRecFiles, DamagedOrLongNames) {
    RecFileInfo unterminated = Recording(kBaseTime, 1);
    // A name that fills its buffer with no terminator is left out of every group.
    std::memset(unterminated.szFileName, '9', sizeof(unterminated.szFileName));
    // The longest path a record holds, with its time in the name.
    RecFileInfo longest = Recording(kBaseTime, 2);
    const std::string name = "/02_2_0_0_2020010110000000.flv";
    // The path is 259 characters plus the terminator, and it is still keyed from the token in its
    // last component.
    const std::string path = std::string(259 - name.size(), 'd') + name;
    std::snprintf(longest.szFileName, sizeof(longest.szFileName), "%s", path.c_str());
    std::vector<RecGroupInfo> groups;
    ASSERT_TRUE(Engine()->GroupRecFiles({unterminated, longest}, groups));
    ASSERT_EQ(1u, groups.size());
    ASSERT_EQ(1, groups[0].nFileCount);
    EXPECT_EQ(path, groups[0].szFileName[0]);
}

TEST(MergeNearGroups, ResultAndExtremeKeys) {
    std::map<int64_t, std::vector<RecFileInfo>> groups;
    // An empty map has nothing to merge, so the result is false.
    EXPECT_FALSE(MergeNearGroups(groups));
    // The extreme keys check that key differences do not overflow. INT64_MIN stays alone, while
    // INT64_MAX - 3 and INT64_MAX, 3 apart, merge into the later key.
    groups[INT64_MIN].push_back(Recording(kBaseTime, 1));
    groups[INT64_MAX].push_back(Recording(kBaseTime, 2));
    groups[INT64_MAX - 3].push_back(Recording(kBaseTime, 3));
    groups[5];  // an empty entry is never merged
    groups[7].push_back(Recording(kBaseTime, 4));
    EXPECT_TRUE(MergeNearGroups(groups));
    // INT64_MIN, 5, 7 and INT64_MAX remain; 7 is 2 past the empty entry 5, yet the two stay apart.
    ASSERT_EQ(4u, groups.size());
    ASSERT_EQ(2u, groups[INT64_MAX].size());
    EXPECT_EQ(2, groups[INT64_MAX][0].nChn);  // own records first
    EXPECT_EQ(3, groups[INT64_MAX][1].nChn);
    // A second pass finds nothing left to merge and returns false.
    EXPECT_FALSE(MergeNearGroups(groups));
}

// ---- Filtering -----------------------------------------------------------------

class FilterGroupFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The sizes straddle the limit: when size decides, 65537 bytes is kept and 65536 is not.
        big_ = dir_.MakeFileOfSize("big.flv", 65537);
        edge_ = dir_.MakeFileOfSize("edge.flv", 65536);
        small_ = dir_.MakeFileOfSize("small.flv", 10);
        big2_ = dir_.MakeFileOfSize("big2.flv", 200000);
        // gone_ names a file that is never created.
        gone_ = dir_ / "gone.flv";
    }

    // Each slot gets channel 10 + i, flag i and its own picture name, so the test can see which
    // slots moved.
    RecGroupInfo Group(const std::vector<std::string>& paths, int32_t nDuration) {
        RecGroupInfo group{};
        for (size_t i = 0; i < paths.size(); ++i) {
            std::snprintf(group.szFileName[i], sizeof(group.szFileName[i]), "%s", paths[i].c_str());
            std::snprintf(group.szPicName[i], sizeof(group.szPicName[i]), "pic%zu.jpg", i);
            group.nChn[i] = static_cast<int32_t>(10 + i);
            group.nFileFlag[i] = static_cast<uint32_t>(i);
        }
        group.nFileCount = static_cast<int32_t>(paths.size());
        group.nDuration = nDuration;
        group.stStartTime = UtcTime(kBaseTime);
        return group;
    }

    std::vector<std::string> Kept(const RecGroupInfo& out) {
        std::vector<std::string> kept;
        for (int i = 0; i < out.nFileCount; ++i) kept.emplace_back(out.szFileName[i]);
        return kept;
    }

    TempDir dir_;
    std::string big_, edge_, small_, big2_, gone_;
};

TEST_F(FilterGroupFiles, DurationOrSizeDecides) {
    const std::vector<std::string> all = {big_, edge_, small_, gone_, big2_};
    struct Case {
        int32_t nDuration;
        std::vector<std::string> kept;
    };
    // A duration of 0 or less keeps only existing files above 65536 bytes. A duration from 1 to
    // 72000000 keeps every file, even the missing one, and anything above that keeps none.
    const Case cases[] = {
        {0, {big_, big2_}}, {-5, {big_, big2_}}, {1, all}, {72000000, all},  // 20 hours: sizes not looked at
        {72000001, {}},
    };
    for (const Case& c : cases) {
        RecGroupInfo out;
        // Filling out with 0x5A first shows that the count and names are written whatever out
        // held.
        std::memset(&out, 0x5A, sizeof(out));
        Engine()->FilterGroupFiles(Group(all, c.nDuration), out);
        EXPECT_EQ(c.kept, Kept(out)) << c.nDuration;
    }
}

TEST_F(FilterGroupFiles, PacksRetainedFilesToTheFront) {
    const RecGroupInfo group = Group({big_, small_, big2_}, 0);
    RecGroupInfo out{};
    Engine()->FilterGroupFiles(group, out);
    ASSERT_EQ(2, out.nFileCount);
    EXPECT_EQ(big_, out.szFileName[0]);
    EXPECT_EQ(big2_, out.szFileName[1]);
    EXPECT_EQ(10, out.nChn[0]);
    EXPECT_EQ(12, out.nChn[1]);
    EXPECT_EQ(0u, out.nFileFlag[0]);
    EXPECT_EQ(2u, out.nFileFlag[1]);
    // Behind the count: what the copy put there. Everything else is copied.
    EXPECT_EQ(big2_, out.szFileName[2]);
    EXPECT_EQ(12, out.nChn[2]);
    // Picture names are copied as one block, not packed along with the file names.
    EXPECT_EQ(0, std::memcmp(group.szPicName, out.szPicName, sizeof(out.szPicName)));
    EXPECT_EQ(0, std::memcmp(&group.stStartTime, &out.stStartTime, sizeof(SYSTEMTIME)));

    // The group may be filtered in place.
    RecGroupInfo inPlace = group;
    Engine()->FilterGroupFiles(inPlace, inPlace);
    // Filtering in place gives the same bytes as filtering into a separate record.
    EXPECT_EQ(0, std::memcmp(&out, &inPlace, sizeof(RecGroupInfo)));
}

TEST_F(FilterGroupFiles, DamagedCountsAndNames) {
    struct Case {
        int32_t nFileCount;
        int32_t kept;
    };
    // Negative counts keep nothing and counts above 16 keep 16; with duration 1, every counted
    // slot is kept whatever its name.
    const Case cases[] = {{-1, 0}, {INT_MIN, 0}, {16, 16}, {17, 16}, {1000, 16}};
    for (const Case& c : cases) {
        RecGroupInfo group = Group({}, 1);
        group.nFileCount = c.nFileCount;
        RecGroupInfo out{};
        Engine()->FilterGroupFiles(group, out);
        EXPECT_EQ(c.kept, out.nFileCount) << c.nFileCount;
    }
    RecGroupInfo group = Group({big_, big2_}, 0);
    std::memset(group.szFileName[0], 'a', sizeof(group.szFileName[0]));
    RecGroupInfo out{};
    Engine()->FilterGroupFiles(group, out);
    // The unterminated name is dropped, and big2_ behind it is kept and moves to slot 0.
    EXPECT_EQ(std::vector<std::string>{big2_}, Kept(out));
}

// ---- Selecting ------------------------------------------------------------------

RecGroupInfo NamedGroup(const std::vector<const char*>& names, int32_t nFileCount) {
    // Only the named slots are filled; nFileCount is set apart from them so a group can hide names
    // behind its count.
    RecGroupInfo group{};
    for (size_t i = 0; i < names.size(); ++i) {
        std::snprintf(group.szFileName[i], sizeof(group.szFileName[i]), "%s", names[i]);
    }
    group.nFileCount = nFileCount;
    return group;
}

TEST(SelectGroupByFile, KeepsTheFirstGroupHoldingTheFile) {
    struct Case {
        const char* name;
        int selected;  // index of the group kept, -1: list unchanged
    };
    // Matching ignores letter case but not a trailing space, and it looks only at the first
    // nFileCount names, so "hidden.flv" is not found. The earliest holder wins, so the upper-case
    // name picks group 1 over the exact match in group 2.
    const Case cases[] = {
        {"D:\\REC\\A.FLV", 1},
        {"d:\\rec\\a.flv", 1},
        {"d:/rec/b.flv", 0},
        {"d:/rec/hidden.flv", -1},  // beyond the group's count
        {"d:/rec/none.flv", -1},
        {"d:\\rec\\a.flv ", -1},
        {"", -1},
        {nullptr, -1},
    };
    const std::vector<RecGroupInfo> groups = {
        NamedGroup({"d:/rec/b.flv", "d:/rec/hidden.flv"}, 1),
        NamedGroup({"d:\\rec\\x.flv", "d:\\rec\\a.flv"}, 2),
        NamedGroup({"D:\\REC\\A.FLV"}, 1),
    };
    for (const Case& c : cases) {
        std::vector<RecGroupInfo> list = groups;
        // True means a group was found and the list now holds just that group; false leaves the
        // list unchanged.
        EXPECT_EQ(c.selected >= 0, Engine()->SelectGroupByFile(list, c.name)) << (c.name ? c.name : "(null)");
        const std::vector<RecGroupInfo> expected =
            c.selected >= 0 ? std::vector<RecGroupInfo>{groups[static_cast<size_t>(c.selected)]} : groups;
        ASSERT_EQ(expected.size(), list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(0, std::memcmp(&expected[i], &list[i], sizeof(RecGroupInfo)));
        }
    }
}

TEST(SelectGroupByFile, EmptyListAndDamagedRecords) {
    std::vector<RecGroupInfo> empty;
    // An empty list returns false.
    EXPECT_FALSE(Engine()->SelectGroupByFile(empty, "a.flv"));

    std::vector<RecGroupInfo> list = {NamedGroup({}, 1000), NamedGroup({"a.flv"}, 1)};
    std::memset(list[0].szFileName, 'a', sizeof(list[0].szFileName));
    const std::string longName(1000, 'a');
    // A count of 1000 and names without terminators do not let the first group match a
    // 1000-character name, and the list keeps both groups.
    EXPECT_FALSE(Engine()->SelectGroupByFile(list, longName.c_str()));
    EXPECT_EQ(2u, list.size());
    // "A.FLV" matches "a.flv" in the second group, which becomes the whole list.
    EXPECT_TRUE(Engine()->SelectGroupByFile(list, "A.FLV"));
    ASSERT_EQ(1u, list.size());
    EXPECT_STREQ("a.flv", list[0].szFileName[0]);
}

}  // namespace
