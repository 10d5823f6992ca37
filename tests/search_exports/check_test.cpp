/*
 * Exercises the check exports, where 0 means a file or folder passes and 1 means it fails.
 * Name-only checks run on plain temp folders: the extension decides for a file, and a folder
 * passes when it, or an accepted sub-folder one level down, holds a passing name. Opening checks
 * go through TestEngine, whose readers map says which paths open and whose opens list records each
 * open, so tests can assert what was opened and in what order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "duruzuruz_ova.h"
#include "reader/rec_file_cache.h"
#include "search_test_util.h"
#include "test_engine.h"

namespace {

namespace fs = std::filesystem;

const std::string kName = RecName(1, "20230517100000");

// The three open values as a host passes them; a third value of 0 with no
// output buffer checks by name only.
constexpr uint64_t kOpenArg1 = 0x1122334455667788ULL;
constexpr int kOpenArg2 = -5;

// With a third value of 0 and no buffers nothing is opened, so these folder results depend only on
// names and path lengths.
int CheckFolderByName(const std::string& folder) {
    return ZAZAVO_CheckFolder(folder.c_str(), kOpenArg1, kOpenArg2, 0, nullptr, nullptr);
}

TEST(CheckFile, ByNameOnly) {
    struct Case {
        const char* file;
        int result;
    };
    // Case does not matter in the extension and only the last one counts, so clip.flv.bak fails; a
    // folder named dir.flv does not make its file pass, and a name that passes needs no file on
    // disk.
    const Case cases[] = {
        {"/nonexistent/02_1_0_0_2023051710000000.flv", 0},
        {"/nonexistent/clip.FLV", 0},
        {"x.v1.Flv", 0},
        {"/nonexistent/clip.dat", 1},
        {"/nonexistent/clip.flv.bak", 1},
        {"/nonexistent/dir.flv/clip", 1},
        {"", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, ZAZAVO_CheckFile(c.file, kOpenArg1, kOpenArg2, 0, nullptr, nullptr)) << c.file;
        EXPECT_EQ(c.result, ZAZAVO_CheckFileName(c.file)) << c.file;
    }
    EXPECT_EQ(1, ZAZAVO_CheckFile(nullptr, 0, 0, 0, nullptr, nullptr));
}

TEST(CheckFile, ByOpeningAFileThatIsNoRecording) {
    TempDir dir;
    // The name and size would pass, but the contents are no recording, so every opening check
    // below fails.
    const std::string fake = dir.MakeFileOfSize(kName, kPlayableSize);
    TerminalInfo terminal;
    std::memset(&terminal, 0xEE, sizeof(terminal));
    EXPECT_EQ(1, ZAZAVO_CheckFile(fake.c_str(), 0, 0, 1, nullptr, nullptr));
    // A third value of 0 still opens once a terminal buffer is given, and on failure the filler
    // byte must survive.
    EXPECT_EQ(1, ZAZAVO_CheckFile(fake.c_str(), 0, 0, 0, &terminal, nullptr));
    EXPECT_EQ(0xEE, terminal.data[0]) << "nothing written on failure";
    EXPECT_EQ(1, ZAZAVO_CheckFile((dir / "missing.flv").c_str(), 0, 0, 1, nullptr, nullptr));
}

class CheckWithEngine : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(0u, CRecFileCache::Instance().Size()) << "every reader is handed back"; }
    TempDir dir_;
    TestEngine engine_;
};

TEST_F(CheckWithEngine, OpeningHandsBackTheReadersInformation) {
    const std::string file = "/disk/" + RecName(6, "20230517100000");
    FakeReaderSpec spec;
    spec.nTerminalFill = 0;
    spec.nIONameFill = 0x77;
    // Registering the spec under this exact path is what lets the engine open it.
    engine_.readers[file] = spec;

    TerminalInfo terminal;
    std::memset(&terminal, 0xEE, sizeof(terminal));
    IONameInfo ioName;
    std::memset(&ioName, 0xEE, sizeof(ioName));
    // With bIOName unset, the terminal buffer is overwritten in full while the IO-name buffer
    // keeps its filler at both ends.
    EXPECT_EQ(0, engine_.CheckRecFile(file.c_str(), kOpenArg1, kOpenArg2, 0, &terminal, &ioName));
    TerminalInfo zeros = {};
    EXPECT_EQ(0, std::memcmp(&zeros, &terminal, sizeof(terminal)));
    EXPECT_EQ(0xEE, ioName.data[0]) << "no IO names: the host's buffer is left alone";
    EXPECT_EQ(0xEE, ioName.data[sizeof(ioName) - 1]);

    engine_.readers[file].bIOName = true;
    // A third value of 3 opens even with no terminal buffer, and the whole IO-name buffer now
    // carries the spec's 0x77.
    EXPECT_EQ(0, engine_.CheckRecFile(file.c_str(), kOpenArg1, kOpenArg2, 3, nullptr, &ioName));
    EXPECT_EQ(0x77, ioName.data[0]);
    EXPECT_EQ(0x77, ioName.data[sizeof(ioName) - 1]);

    // Each open records the path, the channel given to RecName, and the open values unchanged,
    // including the negative second one.
    ASSERT_EQ(2u, engine_.opens.size());
    EXPECT_EQ(file, engine_.opens[0].file);
    EXPECT_EQ(6, engine_.opens[0].nChn);
    EXPECT_EQ(kOpenArg1, engine_.opens[0].nOpenArg1);
    EXPECT_EQ(kOpenArg2, engine_.opens[0].nOpenArg2);
    EXPECT_EQ(0, engine_.opens[0].nOpenArg3);
    EXPECT_EQ(3, engine_.opens[1].nOpenArg3);
}

TEST_F(CheckWithEngine, AnExceptionWhileOpeningIsAFailure) {
    engine_.bThrowOnOpen = true;
    // The throw inside the open comes back as a plain answer of 1.
    EXPECT_EQ(1, engine_.CheckRecFile("/disk/a.flv", 0, 0, 1, nullptr, nullptr));
    EXPECT_EQ(0, engine_.CheckRecFile("/disk/a.flv", 0, 0, 0, nullptr, nullptr)) << "by name: nothing opened";
}

TEST_F(CheckWithEngine, PathLongerThanAPathFieldIsNotOpened) {
    // 1 + 255 + 6 = 262 characters: refused before any open, although a reader is registered for
    // it.
    const std::string longFile = "/" + std::string(255, 'd') + "/a.flv";
    engine_.readers[longFile] = FakeReaderSpec{};
    EXPECT_EQ(1, engine_.CheckRecFile(longFile.c_str(), 0, 0, 1, nullptr, nullptr));
    EXPECT_TRUE(engine_.opens.empty());
}

TEST_F(CheckWithEngine, FolderCheckStopsAtTheFirstFileThatPasses) {
    const std::string a = dir_.WriteFile("a.flv", "");
    const std::string b = dir_.WriteFile("b.flv", "");
    dir_.WriteFile("c.flv", "");
    engine_.readers[b] = FakeReaderSpec{};
    // a.flv has no registered reader and fails to open, b.flv passes, so the scan stops and c.flv
    // is never opened.
    EXPECT_EQ(0, engine_.CheckFolderFiles(dir_.path().c_str(), 0, 0, 1, nullptr, nullptr, 1));
    ASSERT_EQ(2u, engine_.opens.size());
    EXPECT_EQ(a, engine_.opens[0].file);
    EXPECT_EQ(b, engine_.opens[1].file);
}

TEST_F(CheckWithEngine, QuestionMarksFindTheFolderButStayInTheFilePaths) {
    const std::string file = dir_.WriteFile("A/B/" + kName, "");
    engine_.readers[file] = FakeReaderSpec{};
    const std::string marked = dir_.path() + "A?B?";
    // Question marks stand for separators when finding the folder, so by name A/B holds a passing
    // file.
    EXPECT_EQ(0, engine_.CheckFolderFiles(marked.c_str(), 0, 0, 0, nullptr, nullptr, 1)) << "by name";
    // The opened path keeps the question marks, marked + kName, which has no registered reader, so
    // opening fails; the plain A/B/ path then passes.
    EXPECT_EQ(1, engine_.CheckFolderFiles(marked.c_str(), 0, 0, 1, nullptr, nullptr, 1)) << "by opening";
    ASSERT_EQ(1u, engine_.opens.size());
    EXPECT_EQ(marked + kName, engine_.opens[0].file);
    EXPECT_EQ(0, engine_.CheckFolderFiles((dir_ / "A/B/").c_str(), 0, 0, 1, nullptr, nullptr, 1));
}

TEST_F(CheckWithEngine, FolderWithoutTrailingSeparatorChecksItsOwnFiles) {
    const std::string file = dir_.WriteFile("disk/" + kName, "");
    engine_.readers[file] = FakeReaderSpec{};
    EXPECT_EQ(0, engine_.CheckFolderFiles((dir_ / "disk").c_str(), 0, 0, 1, nullptr, nullptr, 1));
    ASSERT_EQ(1u, engine_.opens.size());
    EXPECT_EQ(file, engine_.opens[0].file);
}

TEST(CheckFolder, AcceptedSubFoldersOneLevelDownOnly) {
    struct Case {
        const char* recording;  // relative to the checked folder
        int result;
    };
    // Accepted sub-folders are PerAlarm in exact case and names shaped like the two token folders;
    // one extra digit, a leading dot, a deeper level or any other name leaves the file unseen.
    const Case cases[] = {
        {"x.flv", 0},
        {"x.dat", 1},
        {"PerAlarm/x.flv", 0},
        {"0_230517103000_1_2/x.flv", 0},
        {"_123456789012__/x.flv", 0},
        {"PerAlarm/E1/x.flv", 1},
        {"PerAlarm/PerAlarm/x.flv", 1},
        {"peralarm/x.flv", 1},
        {"sub/x.flv", 1},
        {"0_2305171030001_1_2/x.flv", 1},
        {".0_230517103000_1_2/x.flv", 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.WriteFile(std::string("top/") + c.recording, "");
        EXPECT_EQ(c.result, CheckFolderByName(dir / "top/")) << c.recording;
    }
}

TEST(CheckFolder, LinksToFoldersAreNotEntered) {
    TempDir dir;
    dir.WriteFile("real/x.flv", "");
    fs::create_directories(dir / "top");
    // The only file sits behind a link named PerAlarm; the link is not followed, so the folder
    // fails.
    fs::create_directory_symlink(dir / "real", dir / "top/PerAlarm");
    EXPECT_EQ(1, CheckFolderByName(dir / "top/"));
}

TEST(CheckFolder, FoldersThatCannotBeChecked) {
    TempDir dir;
    const std::string file = dir.WriteFile("x.flv", "");
    dir.MakeFolder("empty");
    for (const std::string& folder : {std::string(), dir / "missing/", dir / "empty/", file + "/"}) {
        EXPECT_EQ(1, CheckFolderByName(folder)) << folder;
    }
    EXPECT_EQ(1, ZAZAVO_CheckFolder(nullptr, 0, 0, 0, nullptr, nullptr));
}

TEST(CheckFolder, NamesWithSpacesDotsAndNonAsciiBytes) {
    TempDir dir;
    dir.WriteFile("my disk.v1/\xC3\xBC \xFF/clip one.v2.flv", "");
    EXPECT_EQ(0, CheckFolderByName(dir / "my disk.v1/\xC3\xBC \xFF/"));
}

TEST(CheckFolder, PathsThatDoNotFitAreLeftOut) {
    const std::string name = "x.flv";
    for (size_t pathLength : {258u, 259u, 260u, 261u}) {
        TempDir dir;
        const std::string folder = MakeFolderOfLength(dir, pathLength - name.size());
        { std::ofstream(folder + name); }
        // The file's full path may be at most 259 characters: at 260 the folder is 255 characters,
        // 255 + 5 exceeds it, and the check fails.
        EXPECT_EQ(pathLength <= 259 ? 0 : 1, CheckFolderByName(folder)) << pathLength;

        // The same file one level down, in "PerAlarm".
        TempDir tree;
        const std::string top = MakeFolderOfLength(tree, pathLength - name.size() - 9);
        fs::create_directories(top + "PerAlarm");
        { std::ofstream(top + "PerAlarm/" + name); }
        EXPECT_EQ(pathLength <= 259 ? 0 : 1, CheckFolderByName(top)) << pathLength;
    }
}

}  // namespace
