/*
 * Tests ZAZAVO_SearchFile, which lists the recordings of a folder and groups recordings whose name
 * times are the same or close. It attaches the pictures of each group's second and reports each
 * group through a callback. SearchFile wraps each call and collects the groups with CollectGroup.
 * The tests build folder trees in a TempDir and compare the results with records built from
 * ZeroGroup, AddGroupFile and AddGroupPicture. The AlarmTreeSearch fixture checks which
 * sub-folders are searched. The host tests run a disabled test in a host copy whose folder holds a
 * Player.ini or LOG.INI, then check the group count or the log lines it writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/host_process.h"
#include "duruzuruz_ova.h"
#include "search_test_util.h"

namespace {

namespace fs = std::filesystem;

// The shared name stamp, read as year, month, day, hour, minute and second: groups built from it
// start at 2023-05-17 10:30:00, as the expected records below spell out.
const std::string kStamp = "20230517103000";

// CollectGroup appends each reported group to the vector. EXPECT rather than ASSERT means a wrong
// answer still returns what was collected, and the bad-input tests rely on the search answering 0
// even where it finds nothing.
std::vector<RecGroupInfo> SearchFile(const std::string& folder) {
    std::vector<RecGroupInfo> groups;
    EXPECT_EQ(0, ZAZAVO_SearchFile(folder.c_str(), &groups, CollectGroup));
    return groups;
}

// Channels 1 and 2 at one second form one group with their two pictures. The 10:35 recording is
// too small to be playable, so its group is dropped. The 10:40 one stands alone despite its
// upper-case extension, and the text file is ignored. Groups come back in time order.
TEST(FileSearch, ReportsGroupsWithTheirPictures) {
    TempDir dir;
    const std::string folder = dir.MakeFolder("2023-05-17");
    const std::string ch1 = dir.MakeFileOfSize("2023-05-17/" + RecName(1, kStamp), kPlayableSize);
    const std::string ch2 = dir.MakeFileOfSize("2023-05-17/" + RecName(2, kStamp), kPlayableSize);
    const std::string pic1 = dir.WriteFile("2023-05-17/" + RecName(1, kStamp, ".jpg"), "jpg");
    const std::string pic2 = dir.WriteFile("2023-05-17/" + RecName(2, kStamp, ".jpg"), "jpg");
    dir.MakeFileOfSize("2023-05-17/" + RecName(1, "20230517103500"), 65536);  // too small: group dropped
    const std::string ch3 = dir.MakeFileOfSize("2023-05-17/" + RecName(3, "20230517104000", ".FLV"), kPlayableSize);
    dir.WriteFile("2023-05-17/notes.txt", "not a recording");

    // Expected records start from ZeroGroup, so fields not set here are expected to be zero; the
    // last argument of AddGroupFile is the file flag.
    RecGroupInfo first = ZeroGroup();
    AddGroupFile(first, ch1, 1, 1);
    AddGroupFile(first, ch2, 2, 1);
    AddGroupPicture(first, pic1);
    AddGroupPicture(first, pic2);
    first.stStartTime = MakeTime(2023, 5, 17, 10, 30, 0);
    RecGroupInfo second = ZeroGroup();
    AddGroupFile(second, ch3, 3, 1);
    second.stStartTime = MakeTime(2023, 5, 17, 10, 40, 0);

    const std::vector<RecGroupInfo> groups = SearchFile(folder);
    ASSERT_EQ(2u, groups.size());
    ExpectSameGroup(first, groups[0]);
    ExpectSameGroup(second, groups[1]);
}

// A name that does not follow the recording grammar still counts: its start time is the file's
// last-write time, and its channel and flag are 0.
TEST(FileSearch, FileOutsideTheGrammarIsDatedByItsLastWriteTime) {
    TempDir dir;
    const std::string clip = dir.MakeFileOfSize("disk/clip.flv", kPlayableSize);
    SetLastWriteTime(clip, UnixSeconds(2021, 3, 4, 5, 6, 7));
    const std::vector<RecGroupInfo> groups = SearchFile(dir / "disk/");
    ASSERT_EQ(1u, groups.size());
    RecGroupInfo expected = ZeroGroup();
    AddGroupFile(expected, clip, 0, 0);
    expected.stStartTime = MakeTime(2021, 3, 4, 5, 6, 7);
    expected.stStartTime.wDayOfWeek = 4;  // a Thursday, as the file-time conversion gives it
    ExpectSameGroup(expected, groups[0]);
}

// Builds trees of playable recordings on one temporary disk; Rec takes a folder relative to it,
// empty for the top or ending in a separator.
class AlarmTreeSearch : public ::testing::Test {
protected:
    std::string Rec(const std::string& folder, int nChn, const std::string& stamp) {
        return disk_.MakeFileOfSize(folder + RecName(nChn, stamp), kPlayableSize);
    }
    TempDir disk_;
};

// Sub-folders are searched only because the top holds PerAlarm. Each folder searched is a batch:
// first the folder's own files, then its sub-folders, with PerAlarm's descendants taken depth
// first (E1, E1/deeper, then E2). other/sub is absent because a plain sub-folder is searched only
// one level down.
TEST_F(AlarmTreeSearch, BatchesFollowTheFolderThenItsSubFoldersDepthFirst) {
    const std::string root = Rec("", 1, "20230517103000");
    const std::string clips = Rec("clips.flv/", 5, "20230517103000");
    const std::string other = Rec("other/", 1, "20230517110000");
    Rec("other/sub/", 1, "20230517110100");  // below a plain sub-folder: not searched
    const std::string alarm = Rec("PerAlarm/", 1, "20230517120000");
    const std::string e1 = Rec("PerAlarm/E1/", 1, "20230517120100");
    const std::string deeper = Rec("PerAlarm/E1/deeper/", 1, "20230517120101");
    const std::string e2 = Rec("PerAlarm/E2/", 1, "20230517120200");

    // FirstFiles takes the first file of each group; apart from the pair in the first batch every
    // recording has its own time, so the list shows the order of the batches.
    const std::vector<RecGroupInfo> groups = SearchFile(disk_.path());
    // A sub-folder named like a recording joins its parent's batch and is
    // searched as a batch of its own as well.
    EXPECT_EQ((std::vector<std::string>{root, clips, other, alarm, e1, deeper, e2}), FirstFiles(groups));
    ASSERT_FALSE(groups.empty());
    // clips.flv is a folder named like a recording, so its channel-5 file joins the top folder's
    // group of the same second.
    EXPECT_EQ((std::vector<std::string>{root, clips}), GroupFiles(groups[0]));
}

// A PerAlarm entry below a sub-folder does not count; only one in the searched folder opens its
// sub-folders.
TEST_F(AlarmTreeSearch, WithoutAnAlarmTreeOnlyTheFolderIsSearched) {
    const std::string root = Rec("", 1, "20230517103000");
    Rec("sub/", 2, "20230517103000");
    Rec("sub/PerAlarm/", 3, "20230517103000");
    EXPECT_EQ((std::vector<std::string>{root}), FirstFiles(SearchFile(disk_.path())));
}

// Any entry named PerAlarm opens the sub-folders, even an empty plain file; the top holds no
// recording, so only sub's group is reported.
TEST_F(AlarmTreeSearch, PlainFileNamedPerAlarmOpensTheSubFolders) {
    disk_.WriteFile("PerAlarm", "");
    const std::string sub = Rec("sub/", 2, "20230517103000");
    EXPECT_EQ((std::vector<std::string>{sub}), FirstFiles(SearchFile(disk_.path())));
}

TEST_F(AlarmTreeSearch, BatchesAreNeverGroupedTogether) {
    // Same second in the folder and in an event folder: two groups.
    const std::string root = Rec("PerAlarm/", 1, "20230517103000");
    const std::string event = Rec("PerAlarm/E1/", 2, "20230517103000");
    // Searching the PerAlarm folder itself reaches its event folder E1; the two recordings share a
    // second but come from different batches, so they stay in separate groups.
    const std::vector<RecGroupInfo> groups = SearchFile(disk_ / "PerAlarm/");
    ASSERT_EQ(2u, groups.size());
    EXPECT_EQ((std::vector<std::string>{root}), GroupFiles(groups[0]));
    EXPECT_EQ((std::vector<std::string>{event}), GroupFiles(groups[1]));
}

// Each case gives a channel and stamp per file, and the channels expected in each group. Files
// within 3 seconds of the previous one chain into one group (0, 3 and 6 s). Files 4 seconds apart
// split, and so do files two seconds apart across midnight. Of 20 files at one second, only
// channels 0 to 15 are kept.
TEST(FileSearchGroups, NearGroupsMergeAndAGroupHoldsAtMost16Files) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> files;  // channel, stamp
        std::vector<std::vector<int>> groupChannels;
    };
    std::vector<std::pair<int, std::string>> twenty;
    // Created from channel 19 downward, so keeping channels 0 to 15 is not the same as keeping the
    // first files made.
    for (int chn = 19; chn >= 0; --chn) twenty.emplace_back(chn, kStamp);
    std::vector<int> lowest16;
    for (int chn = 0; chn < 16; ++chn) lowest16.push_back(chn);
    const Case cases[] = {
        {"3 s chain", {{3, "20230517100006"}, {1, "20230517100000"}, {2, "20230517100003"}}, {{1, 2, 3}}},
        {"4 s apart", {{1, "20230517100000"}, {2, "20230517100004"}}, {{1}, {2}}},
        {"across midnight", {{1, "20230517235959"}, {2, "20230518000001"}}, {{1}, {2}}},
        {"20 at once", twenty, {lowest16}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const auto& [chn, stamp] : c.files) dir.MakeFileOfSize(RecName(chn, stamp), kPlayableSize);
        const std::vector<RecGroupInfo> groups = SearchFile(dir.path());
        std::vector<std::vector<int>> channels;
        for (const RecGroupInfo& group : groups) {
            // Builds a vector from the first nFileCount channel entries; the chain case gives {1,
            // 2, 3}, in channel order although the files were made as 3, 1, 2.
            channels.emplace_back(group.nChn, group.nChn + group.nFileCount);
        }
        EXPECT_EQ(c.groupChannels, channels) << c.what;
    }
}

// Without file information only size decides: 65536 bytes and an empty file are not playable while
// 65537 bytes is, so the sole group holds channel 2.
TEST(FileSearchGroups, PlayableSizeDecidesWithoutFileInformation) {
    TempDir dir;
    dir.MakeFileOfSize(RecName(1, kStamp), 65536);
    const std::string big = dir.MakeFileOfSize(RecName(2, kStamp), 65537);
    dir.MakeFileOfSize(RecName(3, kStamp), 0);
    const std::vector<RecGroupInfo> groups = SearchFile(dir.path());
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ((std::vector<std::string>{big}), GroupFiles(groups[0]));
    EXPECT_EQ(2, groups[0].nChn[0]);
}

// More than 16 pictures in the group's second: the first 16 are named, and
// nothing spills past the names into the channels and flags that follow
// them in the record.
TEST(FileSearchPictures, First16InEnumerationOrderThatShareTheSecond) {
    // Both 17 and 40 pictures exceed the 16 names a group holds; 40 shows that a large surplus is
    // dropped rather than written past the names.
    for (int nPictures : {17, 40}) {
        SCOPED_TRACE(nPictures);
        TempDir dir;
        dir.MakeFileOfSize(RecName(1, kStamp), kPlayableSize);
        dir.MakeFileOfSize(RecName(3, kStamp), kPlayableSize);
        std::vector<std::string> expected;
        for (int i = 0; i < nPictures; ++i) {
            char name[64];
            // Picture names with date and time parted by underscores are matched to the group's
            // second too.
            std::snprintf(name, sizeof(name), "snap_20230517_103000_%02d.jpg", i);
            const std::string path = dir.WriteFile(name, "");
            if (i < 16) expected.push_back(path);
        }
        dir.WriteFile("early_20230517_103001.jpg", "");  // one second off, listed first
        dir.MakeFolder("folder_20230517_103000.jpg");    // a folder is not a picture
        const std::vector<RecGroupInfo> groups = SearchFile(dir.path());
        ASSERT_EQ(1u, groups.size());
        EXPECT_EQ(expected, GroupPictures(groups[0]));
        EXPECT_EQ(2, groups[0].nFileCount);
        EXPECT_EQ(1, groups[0].nChn[0]);
        EXPECT_EQ(3, groups[0].nChn[1]);
        EXPECT_EQ(1u, groups[0].nFileFlag[0]);
        EXPECT_EQ(1u, groups[0].nFileFlag[1]);
        // Past the two recordings, every channel and flag entry must still be zero.
        for (size_t i = 2; i < ZAZAVO_MAX_GROUP_FILES; ++i) {
            EXPECT_EQ(0, groups[0].nChn[i]) << i;
            EXPECT_EQ(0u, groups[0].nFileFlag[i]) << i;
        }
    }
}

// One listing of the folder serves every group of the report: each group
// still takes only the pictures of its own second.
TEST(FileSearchPictures, GroupsOfOneFolderTakeThePicturesOfTheirOwnSecond) {
    // Three groups ten minutes apart: the pictures at 10:30:00 go to the first group, the one at
    // 10:40:00 to the second, and the one at 10:50:01 to none.
    TempDir dir;
    const std::vector<std::string> stamps = {"20230517103000", "20230517104000", "20230517105000"};
    for (const std::string& stamp : stamps) dir.MakeFileOfSize(RecName(1, stamp), kPlayableSize);
    const std::string first1 = dir.WriteFile(RecName(1, stamps[0], ".jpg"), "");
    const std::string first2 = dir.WriteFile(RecName(2, stamps[0], ".jpg"), "");
    const std::string second = dir.WriteFile(RecName(3, stamps[1], ".jpg"), "");
    dir.WriteFile(RecName(1, "20230517105001", ".jpg"), "");  // a second after the last group
    const std::vector<RecGroupInfo> groups = SearchFile(dir.path());
    ASSERT_EQ(3u, groups.size());
    EXPECT_EQ((std::vector<std::string>{first1, first2}), GroupPictures(groups[0]));
    EXPECT_EQ((std::vector<std::string>{second}), GroupPictures(groups[1]));
    EXPECT_EQ(std::vector<std::string>{}, GroupPictures(groups[2]));
}

// Pictures without a time in the name are dated by last-write time, and only an exact match
// counts: 10:30:00 is taken, 10:30:01 and 10:29:59 are not. c.JPG shows that an upper-case
// extension is still examined.
TEST(FileSearchPictures, PictureDatedByLastWriteTimeMatchesToTheSecond) {
    TempDir dir;
    dir.MakeFileOfSize(RecName(1, kStamp), kPlayableSize);
    const std::string same = dir.WriteFile("a.jpg", "");
    SetLastWriteTime(same, UnixSeconds(2023, 5, 17, 10, 30, 0));
    const std::string later = dir.WriteFile("b.jpg", "");
    SetLastWriteTime(later, UnixSeconds(2023, 5, 17, 10, 30, 1));
    const std::string earlier = dir.WriteFile("c.JPG", "");
    SetLastWriteTime(earlier, UnixSeconds(2023, 5, 17, 10, 29, 59));
    const std::vector<RecGroupInfo> groups = SearchFile(dir.path());
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ((std::vector<std::string>{same}), GroupPictures(groups[0]));
}

TEST(FileSearchBadInput, NamesWithSpacesDotsAndNonAsciiBytes) {
    TempDir dir;
    // A folder name with a space, dots and bytes outside ASCII; the recording and picture paths
    // come back with those bytes unchanged.
    const std::string folder = dir.MakeFolder("my disk.v1/\xC3\xBC\xE6\x97\xA5 \xFF/");
    const std::string rec =
        dir.MakeFileOfSize("my disk.v1/\xC3\xBC\xE6\x97\xA5 \xFF/" + RecName(4, kStamp), kPlayableSize);
    const std::string pic = dir.WriteFile("my disk.v1/\xC3\xBC\xE6\x97\xA5 \xFF/" + RecName(4, kStamp, ".jpg"), "");
    const std::vector<RecGroupInfo> groups = SearchFile(folder);
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ((std::vector<std::string>{rec}), GroupFiles(groups[0]));
    EXPECT_EQ((std::vector<std::string>{pic}), GroupPictures(groups[0]));
}

TEST(FileSearchBadInput, FoldersThatCannotBeSearched) {
    TempDir dir;
    const std::string file = dir.MakeFileOfSize(RecName(1, kStamp), kPlayableSize);
    // A missing folder, a file addressed as a folder, a folder never created and an empty string:
    // each yields no group and still answers 0.
    for (const std::string& folder : {dir / "missing/", file + "/", dir / "empty/", std::string()}) {
        EXPECT_TRUE(SearchFile(folder).empty()) << folder;
    }
    // A null folder, a null output with a callback, or a null callback also answer 0.
    EXPECT_EQ(0, ZAZAVO_SearchFile(nullptr, nullptr, CollectGroup));
    EXPECT_EQ(0, ZAZAVO_SearchFile(dir.path().c_str(), nullptr, nullptr));
}

TEST(FileSearchBadInput, UnreadableFolderDoesNotFailTheSearch) {
    TempDir dir;
    dir.MakeFileOfSize("locked/" + RecName(1, kStamp), kPlayableSize);
    // Removes all access to the folder; the search must not fail whether or not the process can
    // still read it.
    fs::permissions(dir / "locked", fs::perms::none);
    // Root reads it anyway; anyone else finds nothing. Either way: no crash, 0.
    const std::vector<RecGroupInfo> groups = SearchFile(dir / "locked/");
    EXPECT_LE(groups.size(), 1u);
}

TEST(FileSearchBadInput, FolderWithoutTrailingSeparatorIsSearchedAsAFolder) {
    TempDir dir;
    const std::string rec = dir.MakeFileOfSize("disk/" + RecName(1, kStamp), kPlayableSize);
    // This name begins with the folder argument's text; the argument is searched as a folder, not
    // matched as a prefix, so this file is left out.
    dir.MakeFileOfSize("disk" + RecName(2, kStamp), kPlayableSize);  // a sibling sharing the prefix
    const std::vector<RecGroupInfo> groups = SearchFile(dir / "disk");
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ((std::vector<std::string>{rec}), GroupFiles(groups[0]));
}

TEST(FileSearchBadInput, PathsThatDoNotFitAreLeftOut) {
    // folder + name must fit 259 characters, at every level of the tree.
    const std::string name = RecName(1, kStamp);  // 29 characters
    struct Case {
        size_t pathLength;
        bool reported;
    };
    // Paths of 258 and 259 characters are reported; 260 and 261 are left out.
    for (const Case& c : {Case{258, true}, Case{259, true}, Case{260, false}, Case{261, false}}) {
        TempDir dir;
        // MakeFolderOfLength returns a folder path of the given length, so folder + name is
        // exactly pathLength characters.
        const std::string folder = MakeFolderOfLength(dir, c.pathLength - name.size());
        const std::string rec = folder + name;
        { std::ofstream(rec) << std::string(kPlayableSize, '\0'); }
        const std::vector<RecGroupInfo> groups = SearchFile(folder);
        ASSERT_EQ(c.reported ? 1u : 0u, groups.size()) << c.pathLength;
        if (c.reported) {
            EXPECT_STREQ(rec.c_str(), groups[0].szFileName[0]);
        }

        // The same recording one level down an alarm tree.
        TempDir tree;
        // Three characters shorter, so that top + "E1/" + name has the same length as in the
        // direct case.
        const std::string top = MakeFolderOfLength(tree, c.pathLength - name.size() - std::string("E1/").size());
        fs::create_directories(top + "E1");
        fs::copy_file(rec, top + "E1/" + name);
        { std::ofstream(top + "PerAlarm"); }
        const std::vector<RecGroupInfo> below = SearchFile(top);
        ASSERT_EQ(c.reported ? 1u : 0u, below.size()) << c.pathLength;
        if (c.reported) {
            EXPECT_STREQ((top + "E1/" + name).c_str(), below[0].szFileName[0]);
        }
    }
}

TEST(FileSearchBadInput, PictureWhosePathDoesNotFitIsLeftOut) {
    const std::string name = RecName(1, kStamp);
    TempDir dir;
    const std::string folder = MakeFolderOfLength(dir, 259 - name.size());
    { std::ofstream(folder + name) << std::string(kPlayableSize, '\0'); }
    { std::ofstream(folder + RecName(1, kStamp, ".jpg")); }   // 259 characters
    { std::ofstream(folder + RecName(1, kStamp, "x.jpg")); }  // 260 characters
    { std::ofstream(folder + RecName(1, kStamp, ".jpgx")); }  // not a picture
    const std::vector<RecGroupInfo> groups = SearchFile(folder);
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ((std::vector<std::string>{folder + RecName(1, kStamp, ".jpg")}), GroupPictures(groups[0]));
}

// Only the real E1 folder is entered. E2 links to it, and loop.flv is a link named like a
// recording that points back to the top. Neither is followed, so E1's file appears once and the
// search ends.
TEST(FileSearchBadInput, LinksToFoldersAreNotEntered) {
    TempDir dir;
    dir.WriteFile("PerAlarm", "");
    dir.MakeFileOfSize("E1/" + RecName(1, kStamp), kPlayableSize);
    fs::create_directory_symlink(dir / "E1", dir / "E2");
    fs::create_directory_symlink(dir.path(), dir / "loop.flv");  // a loop back to the top
    const std::vector<RecGroupInfo> groups = SearchFile(dir.path());
    EXPECT_EQ((std::vector<std::string>{dir / ("E1/" + RecName(1, kStamp))}), FirstFiles(groups));
}

// ---- File information and log lines, in a host with its own settings -----

std::vector<std::string> ReadLogLines(const std::string& hostDir) {
    // Gathers every regular file under hostDir/Log at any depth, sorted by path so lines come in a
    // fixed order. It strips a trailing carriage return so CRLF lines compare equal.
    std::vector<std::string> lines;
    const fs::path logs = fs::path(hostDir) / "Log";
    if (!fs::exists(logs)) return lines;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(logs)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }
    return lines;
}

// Keeps each line from the CRecSearch::SearchFolderFiles marker on, dropping whatever the log
// writes before it.
std::vector<std::string> SearchFolderFilesLines(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        const size_t at = line.find("CRecSearch::SearchFolderFiles: ");
        if (at != std::string::npos) found.push_back(line.substr(at));
    }
    return found;
}

// Runs in the host copy: a disk with one group of fake recordings (zeros,
// large enough to count as playable), which cannot be opened.
TEST(DISABLED_FileSearchHost, SearchesAFakeDisk) {
    // DISABLED_ keeps this out of a normal run; the host tests start it in a host copy and pass
    // the expected group count in DZO_EXPECT_GROUPS.
    const char* szExpected = std::getenv("DZO_EXPECT_GROUPS");
    ASSERT_NE(nullptr, szExpected);
    TempDir dir;
    dir.MakeFileOfSize(RecName(1, kStamp), kPlayableSize);
    dir.MakeFileOfSize(RecName(2, kStamp), kPlayableSize);
    // PerAlarm at the top sends the search into PerAlarm and E1; this 100-byte file is too small
    // to make a reported group.
    dir.MakeFileOfSize("PerAlarm/E1/" + RecName(1, "20230517120000"), 100);
    EXPECT_EQ(static_cast<size_t>(std::atoi(szExpected)), SearchFile(dir.path()).size());
}

struct HostCase {
    const char* playerIni;  // nullptr: no "Player.ini"
    int expectedGroups;
};

TEST(FileSearchHost, FileInformationIsReadOnlyWhenPlayerIniAsks) {
    // With file information on, a group none of whose files opens is not reported.
    const HostCase cases[] = {
        {nullptr, 1},
        {"[Config]\nIsReadFileInfo=1\n", 0},
        {"[config]\n isreadfileinfo = 7\n", 0},
    };
    // With no Player.ini, file information stays off and the pair is reported by size. With
    // IsReadFileInfo on, the zero-filled files cannot be opened, so nothing is reported. A
    // lower-case section and key, spaces and the value 7 also turn it on.
    for (const HostCase& c : cases) {
        TempDir host;
        if (c.playerIni != nullptr) host.WriteFile("Player.ini", c.playerIni);
        EXPECT_EQ(0, RunTestInHostCopy(host.path(), "DISABLED_FileSearchHost.SearchesAFakeDisk",
                                       {"DZO_EXPECT_GROUPS=" + std::to_string(c.expectedGroups)}))
            << (c.playerIni != nullptr ? c.playerIni : "no Player.ini");
    }
}

TEST(FileSearchHost, LogsListSizeAndResultOfEveryBatchAtLevel1) {
    TempDir host;
    // Each batch logs RecList.size, then nCount: 0 when a group was reported and 1 when none was.
    // That gives 2 then 0 for the top, 0 then 1 for PerAlarm, and 1 then 1 for E1.
    host.WriteFile("LOG.INI", "[LOG]\nLEVEL=1\n");
    ASSERT_EQ(0, RunTestInHostCopy(host.path(), "DISABLED_FileSearchHost.SearchesAFakeDisk", {"DZO_EXPECT_GROUPS=1"}));
    // The folder (2 files, reported), PerAlarm (empty), PerAlarm/E1 (1 file,
    // too small to report).
    EXPECT_EQ((std::vector<std::string>{
                  "CRecSearch::SearchFolderFiles: RecList.size=2",
                  "CRecSearch::SearchFolderFiles: nCount=0",
                  "CRecSearch::SearchFolderFiles: RecList.size=0",
                  "CRecSearch::SearchFolderFiles: nCount=1",
                  "CRecSearch::SearchFolderFiles: RecList.size=1",
                  "CRecSearch::SearchFolderFiles: nCount=1",
              }),
              SearchFolderFilesLines(ReadLogLines(host.path())));
}

}  // namespace
