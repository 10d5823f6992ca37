/*
 * Tests for two log-folder helpers. ListLogFiles reports a folder's plain files oldest first, with
 * their byte total. DeleteOldLogFiles removes the oldest files until the folder is below a MiB
 * limit and passes over files it cannot delete. LogFolder builds each folder with controlled ages,
 * and a parameter table drives the pruning cases through a remove callback that refuses one chosen
 * path.
 */
#include "log/log_pruning.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "platform/platform.h"

namespace {

constexpr size_t kMiB = 1048576;

struct OldFile {
    std::string name;
    size_t size;
};

// Files of a log folder, given oldest first; their names deliberately do not
// sort in age order.
class LogFolder {
public:
    // dir_ is declared before folder_, so it is built first and MakeFolder can be called in this
    // initializer; the tests append names straight to folder(), so the path ends in a separator.
    explicit LogFolder(const std::vector<OldFile>& files) : folder_(dir_.MakeFolder("Log/host")) {
        const long long now = static_cast<long long>(std::time(nullptr));
        // For three files, i=0 gets now-10800 s, i=1 now-7200 s and i=2 now-3600 s, so the first
        // listed is the oldest.
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string path = dir_.MakeFileOfSize("Log/host/" + files[i].name, files[i].size);
            // An hour apart, the newest an hour ago.
            SetLastWriteTime(path, now - 3600 * static_cast<long long>(files.size() - i));
        }
    }

    const std::string& folder() const { return folder_; }

    // directory_iterator also yields subfolders, so a folder such as "sub" appears here as well.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

private:
    TempDir dir_;
    std::string folder_;
};

// Holds the full path that RemoveUnlessUndeletable refuses. It is global because the callback
// passed to DeleteOldLogFiles takes no context.
std::string g_undeletable;

// Reports failure without touching the file when the path matches, so pruning has to move on to
// the next oldest file.
bool RemoveUnlessUndeletable(const char* szPath) {
    if (g_undeletable == szPath) return false;
    return platform::RemoveFile(szPath);
}

// The names sort a, b, z, but the ages order them z, b, a. The expected total of 100 + 20 + 3 =
// 123 leaves out the subfolder's file.
TEST(ListLogFiles, ListsPlainFilesOldestFirstWithTotal) {
    LogFolder folder({{"z.log", 100}, {"b.txt", 20}, {"a.log", 3}});
    const std::string subFolder = folder.folder() + "sub";
    std::filesystem::create_directory(subFolder);
    std::ofstream(subFolder + "/inner.log") << "not counted";

    std::vector<LogFileEntry> entries;
    int64_t nTotal = -1;
    ListLogFiles(folder.folder().c_str(), entries, nTotal);

    EXPECT_EQ(123, nTotal);
    ASSERT_EQ(3u, entries.size());
    const char* expected[] = {"z.log", "b.txt", "a.log"};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(folder.folder() + expected[i], entries[i].szPath);
        EXPECT_LT(0, entries[i].wDate);
    }
    EXPECT_EQ(100, entries[0].nSize);
    EXPECT_TRUE(entries[0].wDate < entries[2].wDate ||
                (entries[0].wDate == entries[2].wDate && entries[0].wTime < entries[2].wTime));
}

TEST(ListLogFiles, MissingFolderGivesEmptyList) {
    TempDir dir;
    std::vector<LogFileEntry> entries;
    int64_t nTotal = -1;
    ListLogFiles((dir / "absent/").c_str(), entries, nTotal);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(0, nTotal);
}

// 3 GiB plus 10 bytes is 3221225482, beyond a signed 32-bit range; a total kept in 32 bits would
// come out wrong or negative.
TEST(ListLogFiles, CountsFilesOfTwoGiBAndMoreAsPositive) {
    LogFolder folder({{"huge.log", size_t{3} * 1024 * kMiB}, {"small.log", 10}});
    std::vector<LogFileEntry> entries;
    int64_t nTotal = 0;
    ListLogFiles(folder.folder().c_str(), entries, nTotal);
    EXPECT_EQ(int64_t{3} * 1024 * kMiB + 10, nTotal);
}

struct PruneCase {
    const char* title;
    std::vector<OldFile> files;  // oldest first
    int limitMiB;
    std::string undeletable;  // name that deletion refuses
    std::set<std::string> remaining;
};

// Makes gtest show the row's title in failure output instead of a byte dump of the struct.
void PrintTo(const PruneCase& row, std::ostream* out) { *out << row.title; }

class PruneTest : public ::testing::TestWithParam<PruneCase> {};

TEST_P(PruneTest, DeletesOldestUntilBelowLimit) {
    const PruneCase& row = GetParam();
    LogFolder folder(row.files);
    // The path is built from this test's folder, and the variable is cleared afterwards so no
    // later row inherits the refusal.
    g_undeletable = row.undeletable.empty() ? std::string() : folder.folder() + row.undeletable;
    DeleteOldLogFiles(folder.folder().c_str(), row.limitMiB, RemoveUnlessUndeletable);
    g_undeletable.clear();
    EXPECT_EQ(row.remaining, folder.Names());
}

const size_t kHalfMiB = kMiB / 2;

// Pruning stops only once the total is strictly below the limit. With five 1 MiB files (5 MiB at
// limit 5), deleting e leaves 4 MiB. With six, deleting f leaves 5 MiB, still at the limit, so e
// goes too. With a 1.5 MiB newest file (5.5 MiB), deleting e alone gives 4.5 MiB; when e is
// refused, d goes instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, PruneTest,
    ::testing::Values(PruneCase{"BelowLimitUntouched", {{"e", kMiB}, {"d", kMiB}, {"c", kMiB}}, 5, "", {"e", "d", "c"}},
                      PruneCase{"OneByteBelowLimitUntouched",
                                {{"e", kMiB}, {"d", kMiB}, {"c", kMiB}, {"b", kMiB}, {"a", kMiB - 1}},
                                5,
                                "",
                                {"e", "d", "c", "b", "a"}},
                      PruneCase{"AtLimitDeletesOldest",
                                {{"e", kMiB}, {"d", kMiB}, {"c", kMiB}, {"b", kMiB}, {"a", kMiB}},
                                5,
                                "",
                                {"d", "c", "b", "a"}},
                      PruneCase{"OverLimitStopsOnceBelow",
                                {{"e", kMiB}, {"d", kMiB}, {"c", kMiB}, {"b", kMiB}, {"a", kMiB + kHalfMiB}},
                                5,
                                "",
                                {"d", "c", "b", "a"}},
                      PruneCase{"UndeletableOldestSkipped",
                                {{"e", kMiB}, {"d", kMiB}, {"c", kMiB}, {"b", kMiB}, {"a", kMiB + kHalfMiB}},
                                5,
                                "e",
                                {"e", "c", "b", "a"}},
                      PruneCase{"SixMiBDownToBelowFive",
                                {{"f", kMiB}, {"e", kMiB}, {"d", kMiB}, {"c", kMiB}, {"b", kMiB}, {"a", kMiB}},
                                5,
                                "",
                                {"d", "c", "b", "a"}},
                      PruneCase{
                          "NonLogFileCountsAndGoes", {{"notes.txt", 3 * kMiB}, {"x.log", 3 * kMiB}}, 5, "", {"x.log"}},
                      PruneCase{"NothingDeletableLeavesAll", {{"a", 6 * kMiB}}, 5, "a", {"a"}},
                      PruneCase{"LargerLimit", {{"b", 6 * kMiB}, {"a", kMiB}}, 7, "", {"a"}}),
    [](const ::testing::TestParamInfo<PruneCase>& info) { return std::string(info.param.title); });

// The platform reads '\' as a separator, so a file whose own name holds one
// is listed but cannot be deleted through it, not even by root.
TEST(DeleteOldLogFiles, SkipsFileThatCannotBeDeleted) {
    LogFolder folder({{"old\\name.log", kMiB}, {"d", kMiB}, {"c", kMiB}, {"b", kMiB}, {"a", kMiB + kHalfMiB}});
    DeleteOldLogFiles(folder.folder().c_str(), 5);
    EXPECT_EQ((std::set<std::string>{"old\\name.log", "c", "b", "a"}), folder.Names());
}

// A file that another writer holds open for logging stays, however old; the
// next oldest goes in its place. Each AppendFile holds its file as another
// process's writer would.
TEST(DeleteOldLogFiles, SkipsFileOpenForLogging) {
    // 1 + 1 + 1 + 1 + 1.5 = 5.5 MiB, with e the oldest and held open.
    LogFolder folder({{"e", kMiB}, {"d", kMiB}, {"c", kMiB}, {"b", kMiB}, {"a", kMiB + kHalfMiB}});
    platform::AppendFile writer;
    ASSERT_TRUE(writer.Open((folder.folder() + "e").c_str()));
    DeleteOldLogFiles(folder.folder().c_str(), 5);
    EXPECT_EQ((std::set<std::string>{"e", "c", "b", "a"}), folder.Names());
    writer.Close();
    // With e closed, e, c, b and a total 4.5 MiB against a limit of 4, so only e goes, leaving 3.5
    // MiB.
    DeleteOldLogFiles(folder.folder().c_str(), 4);
    EXPECT_EQ((std::set<std::string>{"c", "b", "a"}), folder.Names());
}

TEST(DeleteOldLogFiles, NeitherCountsNorEntersSubFolders) {
    LogFolder folder({{"a.log", kMiB}});
    const std::string subFolder = folder.folder() + "sub";
    std::filesystem::create_directory(subFolder);
    std::ofstream(subFolder + "/big.log").close();
    // Counted, this 10 MiB would push the folder far past the 5 MiB limit and force a.log out.
    std::filesystem::resize_file(subFolder + "/big.log", 10 * kMiB);
    DeleteOldLogFiles(folder.folder().c_str(), 5);
    EXPECT_EQ((std::set<std::string>{"a.log", "sub"}), folder.Names());
    EXPECT_TRUE(std::filesystem::exists(subFolder + "/big.log"));
}

TEST(DeleteOldLogFiles, FileOlderThanDosTimesGoesFirst) {
    LogFolder folder({{"b.log", 3 * kMiB}, {"a.log", 3 * kMiB}});
    // a.log was created newest, but with this stamp it must sort first. Removing it brings 6 MiB
    // down to 3 MiB.
    SetLastWriteTime(folder.folder() + "a.log", 0);  // 1970: before MS-DOS times begin
    DeleteOldLogFiles(folder.folder().c_str(), 5);
    EXPECT_EQ((std::set<std::string>{"b.log"}), folder.Names());
}

TEST(DeleteOldLogFiles, MissingOrOverlongFolderDoesNothing) {
    TempDir dir;
    DeleteOldLogFiles((dir / "absent/").c_str(), 5);
    // 300 'x' characters make the path too long for a fixed path buffer. The call must return
    // without creating anything.
    const std::string overlong = dir.path() + std::string(300, 'x') + "/";
    DeleteOldLogFiles(overlong.c_str(), 5);
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

}  // namespace
