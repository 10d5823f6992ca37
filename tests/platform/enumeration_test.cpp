/*
 * Tests platform::EnumerateFolder, which takes a path ending in a name pattern and returns a
 * DirEntry for each match, with name, isDirectory, size and lastWriteFileTime. Cases check the
 * sort by upper-cased bytes and case-blind matching. They also check conversion of write times to
 * file-time ticks, how symbolic links are reported, backslash separators and patterns without a
 * folder. Every failure to start must give an empty list. Each test gets its own TempDir from the
 * fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "platform/platform.h"

namespace {

// Keeps the listing's order, so a test can compare the whole sorted result at once.
std::vector<std::string> NamesOf(const std::vector<platform::DirEntry>& entries) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

// The returned pointer points into entries and stays valid only while that vector lives; nullptr
// when no name matches.
const platform::DirEntry* Find(const std::vector<platform::DirEntry>& entries, const std::string& name) {
    for (const auto& entry : entries) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

// Turns Unix seconds into file-time ticks at 10,000,000 per second counted from
// kFileTimeUnixEpoch, so 1 second gives the epoch value plus 10,000,000.
uint64_t FileTimeOfUnix(long long seconds) { return platform::kFileTimeUnixEpoch + seconds * 10000000ULL; }

class EnumerateFolderTest : public ::testing::Test {
protected:
    TempDir dir;
};

// Upper-casing puts '_' (0x5F) and '[' (0x5B) after every letter, bytes above
// 0x7F after those, and names that differ only in case in plain byte order.
TEST_F(EnumerateFolderTest, SortsByUpperCasedBytes) {
    for (const char* name :
         {"Zeta", "_under", "alpha", "Beta", "a_b", "aZ", "ab", "x.flv", "X.flv", "[x", "\xc3\xa9t\xc3\xa9", "a"}) {
        dir.WriteFile(name, "x");
    }
    // "aZ" comes before "a_b" because upper-cased 'Z' (0x5A) is below '_' (0x5F). "X.flv" comes
    // before "x.flv" because names equal once upper-cased fall back to bytes, and 'X' (0x58) is
    // below 'x' (0x78).
    const std::vector<std::string> expected = {"a",     "ab",    "alpha", "aZ", "a_b",    "Beta",
                                               "X.flv", "x.flv", "Zeta",  "[x", "_under", "\xc3\xa9t\xc3\xa9"};
    EXPECT_EQ(expected, NamesOf(platform::EnumerateFolder((dir / "*").c_str())));
}

TEST_F(EnumerateFolderTest, MatchesNamesWithoutRegardToCase) {
    for (const char* name : {"A.FLV", "b.flv", "c.flv.tmp", "noext", "d.Flv"}) dir.WriteFile(name, "x");
    // "*.flv" matches names ending in ".flv" in any case, so "c.flv.tmp" is left out. "*.*"
    // matches every name, even "noext" with no dot, and "B.FLV" selects "b.flv".
    const std::vector<std::string> flv = {"A.FLV", "b.flv", "d.Flv"};
    EXPECT_EQ(flv, NamesOf(platform::EnumerateFolder((dir / "*.flv").c_str())));
    const std::vector<std::string> all = {"A.FLV", "b.flv", "c.flv.tmp", "d.Flv", "noext"};
    EXPECT_EQ(all, NamesOf(platform::EnumerateFolder((dir / "*.*").c_str())));
    const std::vector<std::string> one = {"b.flv"};
    EXPECT_EQ(one, NamesOf(platform::EnumerateFolder((dir / "B.FLV").c_str())));
}

TEST_F(EnumerateFolderTest, ReportsFoldersSizesAndTimes) {
    const std::string file = dir.WriteFile("file.bin", std::string(1234, 'x'));
    SetLastWriteTime(file, 1600000000);
    dir.MakeFolder("sub");
    SetLastWriteTime(dir / "sub", 1500000000);

    // Sorted order puts "file.bin" before "sub", so the indexes are fixed.
    const auto entries = platform::EnumerateFolder((dir / "*").c_str());
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("file.bin", entries[0].name);
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_EQ(1234u, entries[0].size);
    EXPECT_EQ(FileTimeOfUnix(1600000000), entries[0].lastWriteFileTime);
    EXPECT_EQ("sub", entries[1].name);
    EXPECT_TRUE(entries[1].isDirectory);
    EXPECT_EQ(FileTimeOfUnix(1500000000), entries[1].lastWriteFileTime);
}

// A link to a folder must never look like a folder (a loop of links would
// make a search endless); a link to a file is that file.
TEST_F(EnumerateFolderTest, LinksToFoldersArePlainEntries) {
    const std::string target = dir.WriteFile("target.flv", std::string(77, 'x'));
    SetLastWriteTime(target, 1400000000);
    dir.MakeFolder("folder");
    ASSERT_EQ(0, symlink(target.c_str(), (dir / "file-link").c_str()));
    ASSERT_EQ(0, symlink((dir / "folder").c_str(), (dir / "folder-link").c_str()));
    ASSERT_EQ(0, symlink(".", (dir / "loop").c_str()));
    ASSERT_EQ(0, symlink((dir / "missing").c_str(), (dir / "dangling").c_str()));

    const auto entries = platform::EnumerateFolder((dir / "*").c_str());
    const std::vector<std::string> names = {"dangling", "file-link", "folder", "folder-link", "loop", "target.flv"};
    // "loop" points at "." and "folder-link" at a real folder; both, like "dangling", must report
    // a non-folder of size 0, while "file-link" reports its target's size and time.
    ASSERT_EQ(names, NamesOf(entries));
    EXPECT_TRUE(Find(entries, "folder")->isDirectory);
    for (const char* plain : {"folder-link", "loop", "dangling"}) {
        EXPECT_FALSE(Find(entries, plain)->isDirectory) << plain;
        EXPECT_EQ(0u, Find(entries, plain)->size) << plain;
    }
    const platform::DirEntry* fileLink = Find(entries, "file-link");
    EXPECT_FALSE(fileLink->isDirectory);
    EXPECT_EQ(77u, fileLink->size);
    EXPECT_EQ(FileTimeOfUnix(1400000000), fileLink->lastWriteFileTime);
}

TEST_F(EnumerateFolderTest, AcceptsBackslashSeparators) {
    dir.WriteFile("sub/one.flv", "x");
    // dir.path() already ends in a separator; the rest mixes '\\' with an upper-case pattern.
    std::string pattern = dir.path() + "sub\\*.FLV";
    const std::vector<std::string> expected = {"one.flv"};
    EXPECT_EQ(expected, NamesOf(platform::EnumerateFolder(pattern.c_str())));
}

TEST_F(EnumerateFolderTest, PatternWithoutFolderListsTheCurrentFolder) {
    dir.WriteFile("here.flv", "x");
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    const auto names = NamesOf(platform::EnumerateFolder("*.flv"));
    // The old working folder is restored before the check, so a failed expectation does not leave
    // the process in the temp folder.
    ASSERT_EQ(0, chdir(previous));
    EXPECT_EQ(std::vector<std::string>{"here.flv"}, names);
}

TEST_F(EnumerateFolderTest, CannotStartGivesNothing) {
    dir.WriteFile("a.flv", "x");
    // No match, a missing folder, a file used as a folder, a folder with no name pattern, null and
    // empty text all give an empty list.
    EXPECT_TRUE(platform::EnumerateFolder((dir / "*.mp4").c_str()).empty());
    EXPECT_TRUE(platform::EnumerateFolder((dir / "missing/*").c_str()).empty());
    EXPECT_TRUE(platform::EnumerateFolder((dir / "a.flv/*").c_str()).empty());
    EXPECT_TRUE(platform::EnumerateFolder(dir.path().c_str()).empty());  // no name pattern
    EXPECT_TRUE(platform::EnumerateFolder(nullptr).empty());
    EXPECT_TRUE(platform::EnumerateFolder("").empty());
}

// Root reads every folder, so under root the listing is tried by a child
// that has given its rights up.
TEST_F(EnumerateFolderTest, UnreadableFolderGivesNothing) {
    const std::string locked = dir.MakeFolder("locked");
    dir.WriteFile("locked/a.flv", "x");
    ASSERT_EQ(0, chmod(locked.c_str(), 0));
    // The parent stays readable, so listing it must still show exactly one entry, "locked" itself.
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    const auto listsOnlyTheParent = [&] {
        return platform::EnumerateFolder((locked + "*").c_str()).empty() &&
               platform::EnumerateFolder((dir / "*").c_str()).size() == 1;
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(listsOnlyTheParent());
        return;
    }
    // Under root, a child drops to the ids in nobody and exits with 0 when the check holds, 1 when
    // it fails and 2 when it cannot drop its rights; the parent checks that code.
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        const uid_t nobody = 65534;
        if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
        _exit(listsOnlyTheParent() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(EnumerateFolderTest, NeverListsDotEntries) {
    // A fresh folder holds only "." and "..", so "*" and ".*" must both give nothing.
    EXPECT_TRUE(platform::EnumerateFolder((dir / "*").c_str()).empty());
    EXPECT_TRUE(platform::EnumerateFolder((dir / ".*").c_str()).empty());
}

}  // namespace
