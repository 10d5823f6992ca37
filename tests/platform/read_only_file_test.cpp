// Regular files opened for reading, and file identities.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/special_files.h"
#include "common/temp_dir.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

TEST(ReadOnlyFile, ReadsByPositionAndKeepsSizeAndIdentityAtOpen) {
    TempDir dir;
    const std::string path = dir.WriteFile("sub/a.flv", "0123456789");
    std::string backslashed = path;
    for (char& c : backslashed) c = c == '/' ? '\\' : c;
    platform::ReadOnlyFile file;
    // Opening through backslashes must still find the file. Its identity is then compared with one
    // read through the plain path.
    ASSERT_TRUE(file.Open(backslashed.c_str()));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(10, file.SizeAtOpen());
    EXPECT_EQ(platform::ReadFileIdentity(path.c_str()), file.IdentityAtOpen());
    char buffer[16] = {};
    // ReadAt returns how many bytes it read. That is the full 4 here, only the 2 left from offset
    // 8, and 0 at offset 10, which is the end. It returns -1 for a negative offset, a null buffer
    // or a closed file.
    EXPECT_EQ(4, file.ReadAt(0, buffer, 4));
    EXPECT_EQ("0123", std::string(buffer, 4));
    EXPECT_EQ(2, file.ReadAt(8, buffer, sizeof(buffer))) << "up to the end";
    EXPECT_EQ("89", std::string(buffer, 2));
    EXPECT_EQ(3, file.ReadAt(1, buffer, 3)) << "no position is kept between reads";
    EXPECT_EQ("123", std::string(buffer, 3));
    EXPECT_EQ(0, file.ReadAt(10, buffer, sizeof(buffer))) << "the end";
    EXPECT_EQ(-1, file.ReadAt(-1, buffer, 1));
    EXPECT_EQ(-1, file.ReadAt(0, nullptr, 1));
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(-1, file.ReadAt(0, buffer, 1));
    // After Close, the size falls back to -1 and the identity to a value-initialised FileIdentity.
    EXPECT_EQ(-1, file.SizeAtOpen());
    EXPECT_EQ(platform::FileIdentity{}, file.IdentityAtOpen());
}

TEST(ReadOnlyFile, RefusesEverythingButRegularFilesAtOnce) {
    TempDir dir;
    SpecialFiles special;
    for (const SpecialCase& c : SpecialCases()) {
        // The kind's numeric value goes into the name, so each case gets its own path in the one
        // folder.
        const std::string path = dir / (std::string("case_") + std::to_string(static_cast<int>(c.kind)) + ".flv");
        ASSERT_TRUE(special.Make(c.kind, path)) << c.name;
        platform::ReadOnlyFile file;
        const auto start = std::chrono::steady_clock::now();
        bool opened = false;
        {
            // The block limits the watchdog to the Open call alone, and the elapsed time is also
            // checked against one second below.
            Watchdog watchdog(std::string("opening a ") + c.name, 1000);
            opened = file.Open(path.c_str());
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
        // An empty file is a regular file: it opens, and reads nothing.
        EXPECT_EQ(c.kind == SpecialKind::kEmptyFile, opened) << c.name;
        EXPECT_EQ(c.kind == SpecialKind::kEmptyFile, file.IsOpen()) << c.name;
    }
    platform::ReadOnlyFile file;
    // Null, empty and missing paths fail as well.
    EXPECT_FALSE(file.Open(nullptr));
    EXPECT_FALSE(file.Open(""));
    EXPECT_FALSE(file.Open((dir / "missing.flv").c_str()));
}

TEST(ReadOnlyFile, OpensThroughALinkToARegularFile) {
    TempDir dir;
    const std::string target = dir.WriteFile("a.flv", "abc");
    // Only the link's name is opened, yet the size and identity are those of a.flv.
    fs::create_symlink(target, dir / "link.flv");
    platform::ReadOnlyFile file;
    ASSERT_TRUE(file.Open((dir / "link.flv").c_str()));
    EXPECT_EQ(3, file.SizeAtOpen());
    EXPECT_EQ(platform::ReadFileIdentity(target.c_str()), file.IdentityAtOpen());
}

// The identity follows the file, not its name.
TEST(FileIdentity, FollowsTheFileNotTheName) {
    TempDir dir;
    const std::string a = dir.WriteFile("a.flv", "a");
    const std::string b = dir.WriteFile("b.flv", "b");
    const auto identityA = platform::ReadFileIdentity(a.c_str());
    const auto identityB = platform::ReadFileIdentity(b.c_str());
    ASSERT_TRUE(identityA.has_value());
    ASSERT_TRUE(identityB.has_value());
    EXPECT_NE(*identityA, *identityB);
    fs::create_hard_link(a, dir / "hard.flv");
    EXPECT_EQ(identityA, platform::ReadFileIdentity((dir / "hard.flv").c_str())) << "another name, the same file";

    platform::ReadOnlyFile held;  // keeps a's file alive after its name goes
    ASSERT_TRUE(held.Open(a.c_str()));
    // Renaming b over a moves the name to b's file. held still refers to a's original file, so its
    // identity stays identityA.
    fs::rename(b, a);
    EXPECT_EQ(identityB, platform::ReadFileIdentity(a.c_str())) << "renamed over: the name names b's file";
    EXPECT_EQ(identityA, held.IdentityAtOpen());
    fs::remove(a);
    // With the name removed and no other name pointing at it, the lookup gives no value, even
    // though held keeps the file open.
    EXPECT_FALSE(platform::ReadFileIdentity(a.c_str()).has_value());
    dir.WriteFile("a.flv", "new");
    EXPECT_NE(held.IdentityAtOpen(), platform::ReadFileIdentity(a.c_str())) << "made again: another file";
    // Null and empty paths give no value.
    EXPECT_FALSE(platform::ReadFileIdentity(nullptr).has_value());
    EXPECT_FALSE(platform::ReadFileIdentity("").has_value());
}

}  // namespace
