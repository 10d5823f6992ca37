/*
 * Exercises the platform layer's file calls against real files in a temporary folder: separator
 * conversion, attribute and time reads, folder creation, existence checks, removal, the
 * append-only writer, and removal that spares files a writer still holds. Many paths go through
 * Backslashed, so the calls are checked with either separator. Results are checked through other
 * platform calls or through plain standard-library reads of the file, which gives an independent
 * view of what each call did.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/temp_dir.h"
#include "platform/platform.h"

namespace {

// Reads the whole file in binary mode so bytes such as a carriage return come back unchanged. An
// empty file gives an empty string.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Works on its own copy and turns each slash into a backslash, so "/tmp/x/a.flv" becomes
// "\tmp\x\a.flv".
std::string Backslashed(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

TEST(NativePath, TurnsBackslashesIntoSlashes) {
    // Every backslash becomes a slash, mixed separators included, and a trailing separator is
    // kept. Null and empty input both give an empty string.
    EXPECT_EQ("/a/b/c/", platform::NativePath("\\a/b\\c\\"));
    EXPECT_EQ("", platform::NativePath(""));
    EXPECT_EQ("", platform::NativePath(nullptr));
}

TEST(ReadFileAttributes, ReportsFilesAndFolders) {
    TempDir dir;
    const std::string file = dir.WriteFile("a.flv", std::string(4096, 'x'));
    SetLastWriteTime(file, 1700000000);
    // The path carries backslashes, so the lookup has to convert it before it can find the file.
    const auto attributes = platform::ReadFileAttributes(Backslashed(file).c_str());
    ASSERT_TRUE(attributes.has_value());
    EXPECT_FALSE(attributes->isDirectory);
    EXPECT_EQ(4096u, attributes->size);
    // File times count 100-nanosecond units from kFileTimeUnixEpoch, so 1700000000 seconds lie
    // 1700000000 × 10,000,000 units past it.
    EXPECT_EQ(platform::kFileTimeUnixEpoch + 1700000000ULL * 10000000, attributes->lastWriteFileTime);

    const auto folder = platform::ReadFileAttributes(dir.path().c_str());
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->isDirectory);

    // A missing path and a null path both give an empty optional.
    EXPECT_FALSE(platform::ReadFileAttributes((dir / "missing").c_str()).has_value());
    EXPECT_FALSE(platform::ReadFileAttributes(nullptr).has_value());
}

TEST(ReadFileAttributes, KeepsSubSecondTimes) {
    TempDir dir;
    const std::string file = dir.WriteFile("a.flv", "x");
    const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), times, 0));
    EXPECT_EQ(platform::kFileTimeUnixEpoch + 17000000001234567ULL,
              platform::ReadFileAttributes(file.c_str())->lastWriteFileTime);
}

TEST(FileSystemChanges, MakeDirectoryCreatesOneLevel) {
    TempDir dir;
    EXPECT_TRUE(platform::MakeDirectory((dir / "new").c_str()));
    EXPECT_TRUE(platform::PathExists((dir / "new").c_str()));
    EXPECT_FALSE(platform::MakeDirectory((dir / "new").c_str()));  // exists already
    EXPECT_FALSE(platform::MakeDirectory((dir / "a/b").c_str()));  // parent missing
    // The whole path, trailing separator included, is backslashed, so this checks that a trailing
    // backslash is accepted.
    EXPECT_TRUE(platform::MakeDirectory(Backslashed(dir / "second\\").c_str()));
    EXPECT_TRUE(platform::ReadFileAttributes((dir / "second").c_str())->isDirectory);
    // Null and empty paths fail without creating anything.
    EXPECT_FALSE(platform::MakeDirectory(nullptr));
    EXPECT_FALSE(platform::MakeDirectory(""));
}

TEST(FileSystemChanges, PathExistsSeesFilesAndFolders) {
    TempDir dir;
    dir.WriteFile("f", "x");
    EXPECT_TRUE(platform::PathExists((dir / "f").c_str()));
    EXPECT_TRUE(platform::PathExists(dir.path().c_str()));
    EXPECT_TRUE(platform::PathExists(Backslashed(dir.path()).c_str()));
    EXPECT_FALSE(platform::PathExists((dir / "g").c_str()));
    EXPECT_FALSE(platform::PathExists(nullptr));
    EXPECT_FALSE(platform::PathExists(""));
}

TEST(FileSystemChanges, RemoveFileRemovesFilesOnly) {
    TempDir dir;
    const std::string file = dir.WriteFile("f", "x");
    dir.MakeFolder("sub");
    EXPECT_TRUE(platform::RemoveFile(Backslashed(file).c_str()));
    EXPECT_FALSE(platform::PathExists(file.c_str()));
    EXPECT_FALSE(platform::RemoveFile(file.c_str()));
    // A folder is refused and left in place.
    EXPECT_FALSE(platform::RemoveFile((dir / "sub").c_str()));
    EXPECT_TRUE(platform::PathExists((dir / "sub").c_str()));
    EXPECT_FALSE(platform::RemoveFile(nullptr));
}

TEST(AppendFile, CreatesAndAppendsAtTheEnd) {
    TempDir dir;
    const std::string path = dir / "log.txt";
    {
        // This writer lives only inside the block, so it is gone before the file is opened a
        // second time below.
        platform::AppendFile file;
        ASSERT_TRUE(file.Open(path.c_str()));
        // A newly created file has size 0. Appending zero bytes succeeds and leaves the size at 4.
        EXPECT_EQ(0u, file.Size());
        EXPECT_TRUE(file.Append("one\n", 4));
        EXPECT_TRUE(file.Append("", 0));
        EXPECT_EQ(4u, file.Size());
    }
    platform::AppendFile file;
    // Reopening through a backslashed path finds the same file and starts from its existing 4
    // bytes.
    ASSERT_TRUE(file.Open(Backslashed(path).c_str()));
    EXPECT_EQ(4u, file.Size());
    // Another writer grows the file; appending still lands after its text.
    {
        std::ofstream other(path, std::ios::app | std::ios::binary);
        other << "two\n";
    }
    EXPECT_TRUE(file.Append("three\n", 6));
    // The 4 bytes of "one\n", the other writer's 4 bytes of "two\n" and the 6 bytes of "three\n"
    // make 14. Size therefore reflects the real end of the file, not only this writer's own bytes.
    EXPECT_EQ(14u, file.Size());
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ("one\ntwo\nthree\n", Contents(path));
}

TEST(AppendFile, FailuresAreResults) {
    TempDir dir;
    platform::AppendFile file;
    // Before any Open, Append fails and Size reports 0.
    EXPECT_FALSE(file.Append("x", 1));
    EXPECT_EQ(0u, file.Size());
    EXPECT_FALSE(file.Open(dir.path().c_str()));  // a folder
    EXPECT_FALSE(file.Open((dir / "missing/log.txt").c_str()));
    EXPECT_FALSE(file.Open(nullptr));
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.Open((dir / "log.txt").c_str()));
    // Even with a file open, a null buffer with a non-zero length is refused.
    EXPECT_FALSE(file.Append(nullptr, 3));
}

TEST(AppendFile, ReopeningClosesThePreviousFile) {
    TempDir dir;
    platform::AppendFile file;
    ASSERT_TRUE(file.Open((dir / "a").c_str()));
    // Opening b while a is open lets go of a, so the later write lands only in b and a stays
    // empty.
    ASSERT_TRUE(file.Open((dir / "b").c_str()));
    EXPECT_TRUE(file.Append("b", 1));
    file.Close();
    EXPECT_EQ("", Contents(dir / "a"));
    EXPECT_EQ("b", Contents(dir / "b"));
}

// Each AppendFile is a writer of its own (as another process's would be), so
// one test process can hold a file while it prunes.
TEST(RemoveFileUnlessHeld, LeavesFilesOpenForLoggingAndRemovesTheRest) {
    TempDir dir;
    const std::string held = dir / "held.log";
    const std::string free = dir.WriteFile("free.log", "x");
    const std::string target = dir.WriteFile("target.log", "t");
    // The symbolic link points at target.log, so the test can tell whether removal acts on the
    // link or on the file behind it.
    ASSERT_EQ(0, symlink(target.c_str(), (dir / "link.log").c_str()));
    dir.MakeFolder("sub");
    platform::AppendFile writer;
    ASSERT_TRUE(writer.Open(held.c_str()));
    // While this writer holds held.log, removal is refused under either separator style, and the
    // writer can still append afterwards.
    EXPECT_FALSE(platform::RemoveFileUnlessHeld(held.c_str()));
    EXPECT_FALSE(platform::RemoveFileUnlessHeld(Backslashed(held).c_str()));
    EXPECT_TRUE(platform::PathExists(held.c_str()));
    EXPECT_TRUE(writer.Append("kept\n", 5));

    EXPECT_TRUE(platform::RemoveFileUnlessHeld(Backslashed(free).c_str()));
    EXPECT_FALSE(platform::PathExists(free.c_str()));
    EXPECT_TRUE(platform::RemoveFileUnlessHeld((dir / "link.log").c_str()));
    EXPECT_TRUE(platform::PathExists(target.c_str())) << "the link goes, not its file";
    // A folder, a missing name and a null path all return false.
    EXPECT_FALSE(platform::RemoveFileUnlessHeld((dir / "sub").c_str()));
    EXPECT_FALSE(platform::RemoveFileUnlessHeld((dir / "missing").c_str()));
    EXPECT_FALSE(platform::RemoveFileUnlessHeld(nullptr));

    // Once the writer closes, the file keeps what it wrote and can now be removed.
    writer.Close();
    EXPECT_EQ("kept\n", Contents(held));
    EXPECT_TRUE(platform::RemoveFileUnlessHeld(held.c_str()));
    EXPECT_FALSE(platform::PathExists(held.c_str()));
}

// A writer that opens a name the pruning just deleted writes to the new file
// of that name, not to the deleted one.
TEST(RemoveFileUnlessHeld, WriterOpeningAfterRemovalWritesToTheNewFile) {
    TempDir dir;
    const std::string path = dir.WriteFile("a.log", "old\n");
    ASSERT_TRUE(platform::RemoveFileUnlessHeld(path.c_str()));
    platform::AppendFile writer;
    // Open creates the file again under the freed name. The contents show only the new text and
    // none of the removed file's "old\n".
    ASSERT_TRUE(writer.Open(path.c_str()));
    EXPECT_TRUE(writer.Append("new\n", 4));
    EXPECT_EQ("new\n", Contents(path));
}

}  // namespace
