#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reader/rec_file_cache.h"
#include "search_test_util.h"
#include "test_engine.h"

namespace {

namespace fs = std::filesystem;

const std::string kStamp = "20230517103000";

class GroupReport : public ::testing::Test {
protected:
    std::string Rec(int nChn, size_t size = kPlayableSize) { return disk_.MakeFileOfSize(RecName(nChn, kStamp), size); }

    std::vector<RecGroupInfo> Search(TestEngine& engine) {
        std::vector<RecGroupInfo> groups;
        EXPECT_EQ(0, engine.SearchFolderFiles(disk_.path().c_str(), &groups, CollectGroup));
        return groups;
    }

    void TearDown() override { EXPECT_EQ(0u, CRecFileCache::Instance().Size()) << "every reader is handed back"; }

    TempDir disk_;
};

TEST_F(GroupReport, TheFirstFileWithADurationSpeaksForTheGroup) {
    const std::string ch1 = Rec(1);
    const std::string ch2 = Rec(2);
    const std::string ch3 = Rec(3);
    TestEngine engine(1);
    engine.readers[ch1] = FakeReaderSpec{};  // duration 0: handed back, next file
    FakeReaderSpec spoken;
    spoken.nDuration = 61000;
    spoken.nChn = 20;
    spoken.stStart = MakeTime(2023, 5, 17, 10, 29, 58);
    spoken.stStart.wDayOfWeek = 3;
    spoken.stStart.wMilliseconds = 250;
    spoken.nEncryptByte = 0x81;
    spoken.bIOName = true;
    spoken.nIONameFill = 0x5A;
    engine.readers[ch2] = spoken;
    engine.readers[ch3] = spoken;

    RecGroupInfo expected = ZeroGroup();
    // The encryption bit marks every file of the group; the channel read is capped at 15.
    AddGroupFile(expected, ch1, 1, 3);
    AddGroupFile(expected, ch2, 15, 3);
    AddGroupFile(expected, ch3, 3, 3);
    expected.stStartTime = spoken.stStart;
    expected.nDuration = 61000;
    std::memset(&expected.stIOName, 0x5A, sizeof(expected.stIOName));

    const std::vector<RecGroupInfo> groups = Search(engine);
    ASSERT_EQ(1u, groups.size());
    ExpectSameGroup(expected, groups[0]);
    // Opened with the group's channel and the values 0, 0, 1; the third file is never opened.
    ASSERT_EQ(2u, engine.opens.size());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(expected.szFileName[i], engine.opens[i].file);
        EXPECT_EQ(static_cast<int>(i + 1), engine.opens[i].nChn);
        EXPECT_EQ(0u, engine.opens[i].nOpenArg1);
        EXPECT_EQ(0, engine.opens[i].nOpenArg2);
        EXPECT_EQ(1, engine.opens[i].nOpenArg3);
    }
}

TEST_F(GroupReport, GroupWhoseLastFileCannotBeOpenedIsNotReported) {
    const std::string ch1 = Rec(1);
    const std::string ch2 = Rec(2);
    Rec(3);
    TestEngine engine(1);
    engine.readers[ch1] = FakeReaderSpec{};
    engine.readers[ch2] = FakeReaderSpec{};
    EXPECT_TRUE(Search(engine).empty());
    EXPECT_EQ(3u, engine.opens.size());
}

TEST_F(GroupReport, ZeroDurationOfTheLastFileStillSpeaks) {
    // The last (here the only) file speaks even without a duration; then the
    // size decides whether it is playable. A reader without a start time
    // leaves the name's time; a negative channel passes unchanged.
    const std::string big = Rec(1);
    TestEngine engine(7);
    FakeReaderSpec spec;
    spec.nChn = -3;
    engine.readers[big] = spec;
    const std::vector<RecGroupInfo> groups = Search(engine);
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ(-3, groups[0].nChn[0]);
    EXPECT_EQ(1u, groups[0].nFileFlag[0]);
    ExpectSameTime(MakeTime(2023, 5, 17, 10, 30, 0), groups[0].stStartTime);
    EXPECT_EQ(0, groups[0].nDuration);

    TempDir small;
    const std::string tiny = small.MakeFileOfSize(RecName(1, kStamp), 100);
    engine.readers[tiny] = spec;
    std::vector<RecGroupInfo> none;
    engine.SearchFolderFiles(small.path().c_str(), &none, CollectGroup);
    EXPECT_TRUE(none.empty());
}

// A group of two whose files both open without a duration: the first is
// passed over, the last speaks, and the sizes decide, in the file search and
// in the match search alike.
TEST_F(GroupReport, GroupWhoseFilesHaveNoDurationSpeaksThroughItsLast) {
    struct Case {
        size_t nSize;
        bool bReported;
    };
    for (const Case& c : {Case{kPlayableSize, true}, Case{100, false}}) {
        SCOPED_TRACE(c.nSize);
        TempDir dir;
        const std::string ch1 = dir.MakeFileOfSize(RecName(1, kStamp), c.nSize);
        const std::string ch2 = dir.MakeFileOfSize(RecName(2, kStamp), c.nSize);
        TestEngine engine(1);
        engine.readers[ch1] = FakeReaderSpec{};
        engine.readers[ch2] = FakeReaderSpec{};
        std::vector<RecGroupInfo> groups;
        const int nFileSearch = engine.SearchFolderFiles(dir.path().c_str(), &groups, CollectGroup);
        EXPECT_EQ(2u, engine.opens.size());
        std::vector<RecGroupInfo> matched;
        const int nMatchSearch = engine.SearchMatchFile(ch2.c_str(), &matched, CollectGroup);
        if (!c.bReported) {
            EXPECT_TRUE(groups.empty());
            EXPECT_TRUE(matched.empty());
            continue;
        }
        EXPECT_EQ(0, nFileSearch);
        EXPECT_EQ(0, nMatchSearch);
        ASSERT_EQ(1u, groups.size());
        EXPECT_EQ((std::vector<std::string>{ch1, ch2}), GroupFiles(groups[0]));
        EXPECT_EQ(0, groups[0].nDuration);
        ASSERT_EQ(1u, matched.size());
        EXPECT_EQ((std::vector<std::string>{ch1, ch2}), GroupFiles(matched[0]));
    }
}

TEST_F(GroupReport, DurationDecidesPlayabilityWhenRead) {
    // With a duration read, sizes no longer matter; above 20 hours nothing plays.
    struct Case {
        int nDuration;
        bool reported;
    };
    for (const Case& c : {Case{1, true}, Case{72000000, true}, Case{72000001, false}}) {
        TempDir dir;
        const std::string tiny = dir.MakeFileOfSize(RecName(1, kStamp), 10);
        TestEngine engine(1);
        FakeReaderSpec spec;
        spec.nDuration = c.nDuration;
        engine.readers[tiny] = spec;
        std::vector<RecGroupInfo> groups;
        engine.SearchFolderFiles(dir.path().c_str(), &groups, CollectGroup);
        EXPECT_EQ(c.reported ? 1u : 0u, groups.size()) << c.nDuration;
    }
}

TEST_F(GroupReport, WithoutTheFlagNothingIsOpened) {
    const std::string ch1 = Rec(1);
    TestEngine engine(0);
    engine.readers[ch1] = FakeReaderSpec{};
    EXPECT_EQ(1u, Search(engine).size());
    EXPECT_TRUE(engine.opens.empty());
}

TEST_F(GroupReport, FileThatVanishesBeforeGroupingIsLeftOut) {
    // A name without any time is dated by its last-write time at the scan;
    // once it is gone it has no time and no size.
    const std::string undated = disk_.MakeFileOfSize("clip.flv", kPlayableSize);
    const std::string dated = Rec(1);
    const std::string sized = Rec(2);
    TestEngine engine;
    engine.beforeGrouping = [&] {
        fs::remove(undated);
        fs::remove(sized);
    };
    const std::vector<RecGroupInfo> groups = Search(engine);
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ((std::vector<std::string>{dated}), GroupFiles(groups[0]));
}

TEST_F(GroupReport, CallbackRecordIsClearedForEveryGroup) {
    // The second group has fewer files and no pictures: nothing of the first
    // may show through.
    Rec(1);
    Rec(2);
    disk_.WriteFile(RecName(1, kStamp, ".jpg"), "");
    const std::string later = disk_.MakeFileOfSize(RecName(3, "20230517110000"), kPlayableSize);
    TestEngine engine;
    const std::vector<RecGroupInfo> groups = Search(engine);
    ASSERT_EQ(2u, groups.size());
    RecGroupInfo expected = ZeroGroup();
    AddGroupFile(expected, later, 3, 1);
    expected.stStartTime = MakeTime(2023, 5, 17, 11, 0, 0);
    ExpectSameGroup(expected, groups[1]);
}

TEST(ReportRecGroups, NothingToReport) {
    TestEngine engine;
    std::vector<RecGroupInfo> groups;
    EXPECT_EQ(1, engine.ReportRecGroups({}, &groups, CollectGroup, nullptr));
    TempDir dir;
    const std::string rec = dir.MakeFileOfSize(RecName(1, kStamp), kPlayableSize);
    std::vector<RecFileInfo> files;
    ASSERT_TRUE(engine.AddRecFile(rec.c_str(), files));
    EXPECT_EQ(1, engine.ReportRecGroups(files, nullptr, nullptr, nullptr));  // no callback: nothing reported
    EXPECT_EQ(0, engine.ReportRecGroups(files, &groups, CollectGroup, "missing.flv"));
    EXPECT_EQ(1u, groups.size());
}

TEST(AddRecFile, BuildsTheRecordFromTheNameAlone) {
    TestEngine engine;
    std::vector<RecFileInfo> files;
    const std::string missing = "/nonexistent/" + RecName(7, kStamp, ".Flv", 0x1A);
    ASSERT_TRUE(engine.AddRecFile(missing.c_str(), files));
    EXPECT_FALSE(engine.AddRecFile("/nonexistent/02_1_0_0_2023051710300000.jpg", files));
    // No time anywhere and no file: kept without a time, unless the path is 12 characters long.
    ASSERT_TRUE(engine.AddRecFile("/nowhere/x.flv", files));
    EXPECT_FALSE(engine.AddRecFile("/nowhere.flv", files));
    // A path longer than a record holds is refused, not cut.
    const std::string longPath = "/" + std::string(254, 'a') + "/x.flv";
    EXPECT_FALSE(engine.AddRecFile(longPath.c_str(), files));
    ASSERT_EQ(2u, files.size());

    RecFileInfo expected;
    std::memset(&expected, 0, sizeof(expected));
    expected.stStartTime = MakeTime(2023, 5, 17, 10, 30, 0);
    expected.nChn = 7;
    expected.nFileFlag = 1;
    std::snprintf(expected.szFileName, sizeof(expected.szFileName), "%s", missing.c_str());
    EXPECT_EQ(0, std::memcmp(&expected, &files[0], sizeof(RecFileInfo)));
    EXPECT_EQ(0, files[1].stStartTime.wYear);
    EXPECT_EQ(0, files[1].nChn);
    EXPECT_EQ(0u, files[1].nFileFlag);
}

}  // namespace
