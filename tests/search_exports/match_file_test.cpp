/*
 * Tests ZAZAVO_SearchMatchFile, which searches the folder holding a given file. It reports the
 * group that holds the file, or every group of the folder when none does. The fixture's Disk has a
 * 10:00 group of channels 1 and 2, an 11:00 group of channels 1 and 3 with a picture, and a
 * PerAlarm recording that never shows in a match report. Match checks the answer: 0 when groups
 * were reported, 1 when the folder is not found or holds nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "duruzuruz_ova.h"
#include "search_test_util.h"

namespace {

class MatchFile : public ::testing::Test {
protected:
    void SetUp() override {
        a1_ = disk_.MakeFileOfSize("Disk/" + RecName(1, "20230517100000"), kPlayableSize);
        a2_ = disk_.MakeFileOfSize("Disk/" + RecName(2, "20230517100000"), kPlayableSize);
        b1_ = disk_.MakeFileOfSize("Disk/" + RecName(1, "20230517110000"), kPlayableSize);
        b3_ = disk_.MakeFileOfSize("Disk/" + RecName(3, "20230517110000"), kPlayableSize);
        pic_ = disk_.WriteFile("Disk/" + RecName(3, "20230517110000", ".jpg"), "");
        disk_.MakeFileOfSize("Disk/PerAlarm/" + RecName(4, "20230517110000"), kPlayableSize);
    }

    std::vector<RecGroupInfo> Match(const std::string& file, int expectedResult) {
        std::vector<RecGroupInfo> groups;
        EXPECT_EQ(expectedResult, ZAZAVO_SearchMatchFile(file.c_str(), &groups, CollectGroup)) << file;
        return groups;
    }

    TempDir disk_;
    std::string a1_, a2_, b1_, b3_, pic_;
};

TEST_F(MatchFile, ReportsOnlyTheGroupHoldingTheFile) {
    RecGroupInfo expected = ZeroGroup();
    AddGroupFile(expected, b1_, 1, 1);
    AddGroupFile(expected, b3_, 3, 1);
    AddGroupPicture(expected, pic_);
    expected.stStartTime = MakeTime(2023, 5, 17, 11, 0, 0);
    // The file the scan lists first, a later one, and one written in other letter case.
    std::string upper = b3_;
    // Upper-cases only the last 30 characters, the 29-character name and the separator before it,
    // so the temporary folder's path stays as created.
    std::transform(upper.end() - 30, upper.end(), upper.end() - 30,
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    for (const std::string& file : {b1_, b3_, upper}) {
        const std::vector<RecGroupInfo> groups = Match(file, 0);
        ASSERT_EQ(1u, groups.size()) << file;
        ExpectSameGroup(expected, groups[0]);
    }
    // a2_ picks out the 10:00 group in the same way.
    EXPECT_EQ((std::vector<std::string>{a1_, a2_}), GroupFiles(Match(a2_, 0).at(0)));
}

TEST_F(MatchFile, FileNotInTheListReportsEveryGroup) {
    // A name of no listed recording, a picture and the PerAlarm folder itself each get every group
    // of Disk, in time order.
    for (const std::string& file :
         {disk_ / ("Disk/" + RecName(9, "20230517100000")), disk_ / "Disk/x.jpg", disk_ / "Disk/PerAlarm"}) {
        EXPECT_EQ((std::vector<std::string>{a1_, b1_}), FirstFiles(Match(file, 0))) << file;
    }
}

TEST_F(MatchFile, FolderWithoutRecordingsOrWithoutAFolder) {
    EXPECT_TRUE(Match(disk_ / "Empty/x.flv", 1).empty());
    // Only the part up to the last separator names the folder; a backslash counts.
    std::string backslashed = b1_;
    backslashed[backslashed.rfind('/')] = '\\';
    EXPECT_EQ(1u, Match(backslashed, 0).size());
    // A bare name has no separator and so no folder: the answer is 1.
    EXPECT_TRUE(Match(RecName(1, "20230517100000"), 1).empty());
    EXPECT_TRUE(Match("", 1).empty());
}

TEST_F(MatchFile, NullArgumentsReportNothing) {
    EXPECT_EQ(1, ZAZAVO_SearchMatchFile(b1_.c_str(), nullptr, nullptr));
    EXPECT_EQ(1, ZAZAVO_SearchMatchFile(nullptr, nullptr, CollectGroup));
}

TEST(MatchFileBadInput, PathsThatDoNotFit) {
    const std::string name = RecName(1, "20230517100000");
    for (size_t pathLength : {259u, 260u, 300u}) {
        TempDir disk;
        // The folder is capped at 250 characters and 'n's before the name make up the rest, so the
        // path is exactly pathLength. A 259-character path is searched; 260 and 300 answer 1 with
        // no group.
        const std::string folder = MakeFolderOfLength(disk, std::min<size_t>(pathLength - name.size(), 250));
        const std::string file = folder + std::string(pathLength - name.size() - folder.size(), 'n') + name;
        disk.MakeFileOfSize(file.substr(disk.path().size()), kPlayableSize);
        std::vector<RecGroupInfo> groups;
        const int result = ZAZAVO_SearchMatchFile(file.c_str(), &groups, CollectGroup);
        EXPECT_EQ(pathLength <= 259 ? 0 : 1, result) << pathLength;
        EXPECT_EQ(pathLength <= 259 ? 1u : 0u, groups.size()) << pathLength;
    }
}

}  // namespace
