// The Windows platform layer over the Windows services it calls: what the
// library counts on from each (the POSIX layer's own tests pin its
// imitation of them).
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_dir.h"
#include "platform/platform.h"

namespace {

// FILETIME values count 100-nanosecond units, so one second is ten million of them; the tests use
// this to turn Unix seconds into the value the platform layer reports.
constexpr uint64_t kUnitsPerSecond = 10000000;

// Keeps only the names, in enumeration order, so a whole listing can be checked against an
// expected vector in one comparison.
std::vector<std::string> Names(const std::vector<platform::DirEntry>& entries) {
    std::vector<std::string> names;
    for (const platform::DirEntry& entry : entries) names.push_back(entry.name);
    return names;
}

TEST(Win32Enumeration, MatchesWithWindowsWildcardsAndDescribesEachEntry) {
    TempDir dir;
    const std::string file = dir.WriteFile("A.FLV", "12345");
    dir.WriteFile("b.flv.txt", "x");
    dir.MakeFolder("sub.flv");
    SetLastWriteTime(file, 1700000000);
    // The pattern is matched without regard to letter case, so "A.FLV" passes, and "b.flv.txt"
    // fails because its name does not end in ".flv". The folder "sub.flv" is listed like a file.
    const std::vector<platform::DirEntry> entries = platform::EnumerateFolder((dir / "*.flv").c_str());
    // ASSERT rather than EXPECT, because the checks below index entries[0] and entries[1]; the
    // expected order puts "A.FLV" before "sub.flv".
    ASSERT_EQ((std::vector<std::string>{"A.FLV", "sub.flv"}), Names(entries));
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_EQ(5u, entries[0].size);
    // Worked number: 1700000000 s times 10000000 is 17000000000000000 units, added to the epoch
    // offset; the product fits easily in uint64_t.
    EXPECT_EQ(platform::kFileTimeUnixEpoch + 1700000000 * kUnitsPerSecond, entries[0].lastWriteFileTime);
    EXPECT_TRUE(entries[1].isDirectory);
    EXPECT_EQ(0u, entries[1].size);
    // Both separators; "*.*" matches every name, "." and ".." never come.
    const std::string backslashed = dir.path().substr(0, dir.path().size() - 1) + "\\*.*";
    EXPECT_EQ((std::vector<std::string>{"A.FLV", "b.flv.txt", "sub.flv"}),
              Names(platform::EnumerateFolder(backslashed.c_str())));
}

// An empty folder, a missing folder, an empty pattern and a null pattern all give an empty list
// rather than an error.
TEST(Win32Enumeration, NothingToStartFrom) {
    TempDir dir;
    EXPECT_TRUE(platform::EnumerateFolder((dir / "*.flv").c_str()).empty());
    EXPECT_TRUE(platform::EnumerateFolder((dir / "missing/*.*").c_str()).empty());
    EXPECT_TRUE(platform::EnumerateFolder("").empty());
    EXPECT_TRUE(platform::EnumerateFolder(nullptr).empty());
}

TEST(Win32Files, AttributesCreationAndDeletion) {
    TempDir dir;
    const std::string file = dir.WriteFile("rec.flv", std::string(300, 'x'));
    SetLastWriteTime(file, 1600000000);
    const std::optional<platform::FileAttributes> attributes = platform::ReadFileAttributes(file.c_str());
    ASSERT_TRUE(attributes.has_value());
    EXPECT_FALSE(attributes->isDirectory);
    EXPECT_EQ(300u, attributes->size);
    EXPECT_EQ(platform::kFileTimeUnixEpoch + 1600000000 * kUnitsPerSecond, attributes->lastWriteFileTime);
    // Dereferenced without a check: a folder's attributes must be readable.
    EXPECT_TRUE(platform::ReadFileAttributes(dir.path().c_str())->isDirectory);
    EXPECT_FALSE(platform::ReadFileAttributes((dir / "missing").c_str()).has_value());

    const std::string folder = dir / "new";
    EXPECT_TRUE(platform::MakeDirectory(folder.c_str()));
    // MakeDirectory reports false for a folder that already exists, so the caller cannot tell
    // creation from an existing folder by PathExists alone.
    EXPECT_FALSE(platform::MakeDirectory(folder.c_str())) << "it exists";
    EXPECT_TRUE(platform::PathExists(folder.c_str()));
    EXPECT_FALSE(platform::RemoveFile(folder.c_str())) << "a folder is no file";
    EXPECT_TRUE(platform::RemoveFile(file.c_str()));
    EXPECT_FALSE(platform::PathExists(file.c_str()));
    // Removing a file that is already gone reports false.
    EXPECT_FALSE(platform::RemoveFile(file.c_str()));
}

TEST(Win32Files, AppendFileAppendsAtTheEnd) {
    TempDir dir;
    const std::string path = dir / "log.txt";
    {
        platform::AppendFile file;
        ASSERT_TRUE(file.Open(path.c_str()));
        EXPECT_TRUE(file.Append("one\n", 4));
        EXPECT_EQ(4u, file.Size());
    }
    platform::AppendFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    // Size right after Open counts the bytes already in the file, because the second writer
    // appends after the first writer's "one\n".
    EXPECT_EQ(4u, file.Size()) << "opening keeps what is there";
    EXPECT_TRUE(file.Append("two\n", 4));
    file.Close();
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ("one\ntwo\n", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // The same object is reused after Close; Open fails when the parent folder does not exist and
    // does not create it.
    EXPECT_FALSE(file.Open((dir / "missing/log.txt").c_str()));
}

TEST(Win32Files, FileOpenForLoggingIsNotRemoved) {
    TempDir dir;
    const std::string held = dir / "held.log";
    const std::string free = dir.WriteFile("free.log", "x");
    platform::AppendFile writer;
    ASSERT_TRUE(writer.Open(held.c_str()));
    // While an AppendFile holds the file, RemoveFileUnlessHeld leaves it in place, and the writer
    // can still append.
    EXPECT_FALSE(platform::RemoveFileUnlessHeld(held.c_str()));
    EXPECT_TRUE(writer.Append("kept\n", 5));
    EXPECT_TRUE(platform::RemoveFileUnlessHeld(free.c_str()));
    EXPECT_FALSE(platform::PathExists(free.c_str()));
    platform::AppendFile second;
    ASSERT_TRUE(second.Open(held.c_str())) << "writers share the file";
    EXPECT_TRUE(second.Append("more\n", 5));
    // The first writer's Size counts the second writer's bytes too, 5 plus 5, so Size reflects the
    // file rather than this writer's own appends.
    EXPECT_EQ(10u, writer.Size());
    writer.Close();
    second.Close();
    // Once both writers are closed, nothing holds the file and it can be removed.
    EXPECT_TRUE(platform::RemoveFileUnlessHeld(held.c_str()));
}

TEST(Win32Files, ReadOnlyFileReadsByPositionAndKnowsItsIdentity) {
    TempDir dir;
    const std::string path = dir.WriteFile("rec.flv", "0123456789");
    const std::string other = dir.WriteFile("other.flv", "0123456789");
    platform::ReadOnlyFile file;
    EXPECT_FALSE(file.Open(dir.path().c_str())) << "a folder is not opened";
    EXPECT_FALSE(file.Open((dir / "missing").c_str()));
    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_EQ(10, file.SizeAtOpen());
    char buffer[16] = {};
    EXPECT_EQ(4, file.ReadAt(0, buffer, 4));
    EXPECT_EQ("0123", std::string(buffer, 4));
    // A read that reaches past the end returns only what is there: 10 bytes minus offset 8 leaves
    // 2.
    EXPECT_EQ(2, file.ReadAt(8, buffer, sizeof buffer));
    EXPECT_EQ("89", std::string(buffer, 2));
    EXPECT_EQ(0, file.ReadAt(10, buffer, sizeof buffer)) << "the end";
    // A negative offset gives -1, distinct from the 0 returned at the end of the file.
    EXPECT_EQ(-1, file.ReadAt(-1, buffer, 1));
    EXPECT_EQ(file.IdentityAtOpen(), *platform::ReadFileIdentity(path.c_str()));
    // Two files with equal content have different identities, so the identity is not derived from
    // the bytes.
    EXPECT_NE(file.IdentityAtOpen(), *platform::ReadFileIdentity(other.c_str()));
    EXPECT_FALSE(platform::ReadFileIdentity((dir / "missing").c_str()).has_value());
    file.Close();
    // After Close, reads fail with -1 instead of reaching a stale handle.
    EXPECT_EQ(-1, file.ReadAt(0, buffer, 1));
}

TEST(Win32Ini, ReadsProfileIntegersAsWindowsDoes) {
    TempDir dir;
    const std::string path = dir.WriteFile("Player.ini", "[LOG]\r\nLEVEL = 3\r\nNegative=-7\r\nWord=abc\r\n");
    // Section and key names match regardless of case, and the spaces around '=' are ignored.
    EXPECT_EQ(3, platform::ReadIniInt(path.c_str(), "log", "level", 9));
    EXPECT_EQ(-7, platform::ReadIniInt(path.c_str(), "LOG", "Negative", 9));
    EXPECT_EQ(0, platform::ReadIniInt(path.c_str(), "LOG", "Word", 9)) << "a value without a number";
    // The default, 9, is returned only when the key or the file is missing; a present non-numeric
    // value gives 0.
    EXPECT_EQ(9, platform::ReadIniInt(path.c_str(), "LOG", "Missing", 9));
    EXPECT_EQ(9, platform::ReadIniInt((dir / "missing.ini").c_str(), "LOG", "LEVEL", 9));
}

// The library's own files are named in UTF-8 and reached through the wide
// services: a host folder of Chinese or Polish letters, none of which code
// page 1252 holds (it would make "Lodz" of "Łódź", and "???" of "播放器").
// The ANSI services would take the UTF-8 bytes for code page letters and
// make or look for another folder.
TEST(Win32OwnFiles, NamesOutsideTheAnsiCodePage) {
    // Under a UTF-8 ANSI code page, the ANSI and wide services would agree and the test would
    // prove nothing.
    if (GetACP() == CP_UTF8) GTEST_SKIP() << "the ANSI code page is UTF-8: every name fits it";
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string folder = dir /
                               "\xE6\x92\xAD\xE6\x94\xBE\xE5\x99\xA8 \xC5\x81\xC3\xB3"
                               "d\xC5\xBA";  // 播放器 Łódź
    // Checked first so that a later true result shows the folder was created by this test.
    ASSERT_FALSE(platform::OwnPathExists(folder.c_str()));
    ASSERT_TRUE(platform::MakeDirectory(folder.c_str()));
    // std::filesystem with u8path decodes the name independently of the platform layer, which
    // confirms the exact name was created.
    EXPECT_TRUE(fs::is_directory(fs::u8path(folder))) << "the folder of that name, not a look-alike";
    EXPECT_TRUE(platform::OwnPathExists(folder.c_str()));

    const std::string ini = folder + "/Player.ini";
    std::ofstream(fs::u8path(ini), std::ios::binary) << "[Config]\r\nIsReadFileInfo=1\r\n";
    EXPECT_EQ(1, platform::ReadIniInt(ini.c_str(), "Config", "IsReadFileInfo", 0));

    const std::string log = folder + "\\\xC5\xBA.log";  // ź.log, joined with '\'
    {
        platform::AppendFile file;
        ASSERT_TRUE(file.Open(log.c_str()));
        EXPECT_TRUE(file.Append("line\r\n", 6));
        EXPECT_FALSE(platform::RemoveFileUnlessHeld(log.c_str())) << "held for logging";
    }
    std::ifstream in(fs::u8path(log), std::ios::binary);
    EXPECT_EQ("line\r\n", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    in.close();

    std::vector<platform::DirEntry> entries = platform::EnumerateOwnFolder((folder + "/*.*").c_str());
    ASSERT_EQ(2u, entries.size());
    // The listing order is not relied on; the swap puts "Player.ini" first before the names are
    // compared.
    if (entries[0].name != "Player.ini") std::swap(entries[0], entries[1]);
    ASSERT_EQ((std::vector<std::string>{"Player.ini", "\xC5\xBA.log"}), Names(entries));
    // nameLost false means the UTF-8 name came back intact; the 6 bytes are "line\r\n".
    EXPECT_FALSE(entries[1].nameLost);
    EXPECT_EQ(6u, entries[1].size);
    EXPECT_TRUE(platform::RemoveFileUnlessHeld(log.c_str()));
    EXPECT_FALSE(fs::exists(fs::u8path(log)));
}

TEST(Win32Process, ExecutableClockAndThread) {
    const std::string path = platform::ExecutablePath();
    ASSERT_GT(path.size(), 4u);
    EXPECT_EQ(".exe", path.substr(path.size() - 4));
    EXPECT_TRUE(platform::OwnPathExists(path.c_str()));
    // Wine's tick count follows the host clock in steps: it must advance, but
    // a single sleep of 20 ms may show less under load.
    const uint64_t before = platform::TickCountMs();
    // Sleeps in 20 ms steps until the count has moved 10 ms, giving up after 50 steps, about one
    // second.
    for (int i = 0; i < 50 && platform::TickCountMs() < before + 10; ++i) Sleep(20);
    EXPECT_GE(platform::TickCountMs(), before + 10);
    // An upper bound of one minute catches a count that jumps, not one that merely advances.
    EXPECT_LT(platform::TickCountMs(), before + 60000) << "the tick count jumped";
    EXPECT_EQ(GetCurrentThreadId(), platform::CurrentThreadId());
    // The Unix time must agree with the C library's time() to within two seconds.
    EXPECT_NEAR(static_cast<double>(platform::UnixTimeNow()), static_cast<double>(time(nullptr)), 2.0);
}

}  // namespace
