// Searches and checks that really open recordings, made at test time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/host_process.h"
#include "duruzuruz_ova.h"
#include "interface/reader_handle.h"
#include "reader/rec_file_cache.h"
#include "search_test_util.h"
#include "test_engine.h"

namespace {

namespace fs = std::filesystem;

// Each test needs SmallRecording, a real recording made with ffmpeg and kept under 65536 bytes, so
// size alone would not make it playable. TearDown checks that every reader has left CRecFileCache.
class RealRecording : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SmallRecording().empty()) << "ffmpeg could not make the recording";
        ASSERT_LT(fs::file_size(SmallRecording()), 65536u);
    }
    void TearDown() override { EXPECT_EQ(0u, CRecFileCache::Instance().Size()) << "every reader is handed back"; }
    TempDir dir_;
};

TEST_F(RealRecording, CheckFileOpensItAndHandsBackTheTerminalInfo) {
    const std::string file = CopyRecording(dir_, RecName(1, "20230517100000"));
    TerminalInfo terminal;
    std::memset(&terminal, 0xEE, sizeof(terminal));
    IONameInfo ioName;
    std::memset(&ioName, 0xEE, sizeof(ioName));
    // The check opens the file with the values 0, 0, 1 and answers 0. The terminal record, first
    // filled with 0xEE, comes back all zero, while the first and last bytes of the IO name stay
    // 0xEE.
    EXPECT_EQ(0, ZAZAVO_CheckFile(file.c_str(), 0, 0, 1, &terminal, &ioName));
    const TerminalInfo zeros = {};
    EXPECT_EQ(0, std::memcmp(&zeros, &terminal, sizeof(terminal)));
    EXPECT_EQ(0xEE, ioName.data[0]);
    EXPECT_EQ(0xEE, ioName.data[sizeof(ioName) - 1]);
}

// A check opens a reader of its own: the reader the host plays is neither
// shared with it nor moved by it.
TEST_F(RealRecording, CheckFileLeavesTheHostsReaderWhereItWas) {
    // The host opens the file and reads 11 frames, so its reader sits past the start.
    const std::string file = CopyRecording(dir_, RecName(1, "20230517100000"));
    ZAZAVO_HANDLE handle = nullptr;
    ASSERT_EQ(0, ZAZAVO_FEOpenFile(file.c_str(), 1, 0, 0, 0, &handle));
    FrameInfo first = {};
    FrameInfo unused = {};
    ASSERT_EQ(0, ZAZAVO_FEReadFrame(handle, &first, &unused));
    FrameInfo frame = {};
    for (int i = 0; i < 10; ++i) ASSERT_EQ(0, ZAZAVO_FEReadFrame(handle, &frame, &unused));
    ASSERT_NE(first.nTimeStamp, frame.nTimeStamp);

    EXPECT_EQ(0, ZAZAVO_CheckFile(file.c_str(), 0, 0, 1, nullptr, nullptr));
    EXPECT_EQ(0, ZAZAVO_CheckFolder(dir_.path().c_str(), 0, 0, 1, nullptr, nullptr));
    // After a file check and a folder check, the cache still holds one reader with one holder, the
    // host's own.
    EXPECT_EQ(1u, CRecFileCache::Instance().Size()) << "the host still holds it";
    EXPECT_EQ(1u,
              CRecFileCache::Instance().HolderCount(CRecFileCache::Instance().FindReader(HandleNumber(handle)).get()))
        << "and nobody else";
    FrameInfo next = {};
    ASSERT_EQ(0, ZAZAVO_FEReadFrame(handle, &next, &unused));
    EXPECT_GT(next.nTimeStamp, first.nTimeStamp) << "reading goes on where it was, not from the start";
    EXPECT_EQ(0, ZAZAVO_FECloseFile(handle));
}

// A file deleted while the host plays it no longer passes a check, and no
// later opener gets the host's reader for its name; the host plays on.
TEST_F(RealRecording, DeletedFileFailsItsCheckWhileTheHostPlaysOn) {
    // Once the file is deleted under an open handle, a check answers 1 and a new open answers 1
    // with a null handle. Reading on the host's handle still succeeds.
    const std::string file = CopyRecording(dir_, RecName(1, "20230517100000"));
    ZAZAVO_HANDLE handle = nullptr;
    ASSERT_EQ(0, ZAZAVO_FEOpenFile(file.c_str(), 1, 0, 0, 0, &handle));
    fs::remove(file);
    EXPECT_EQ(1, ZAZAVO_CheckFile(file.c_str(), 0, 0, 1, nullptr, nullptr));
    ZAZAVO_HANDLE other = nullptr;
    EXPECT_EQ(1, ZAZAVO_FEOpenFile(file.c_str(), 1, 0, 0, 0, &other));
    EXPECT_EQ(nullptr, other);
    FrameInfo frame = {};
    FrameInfo unused = {};
    EXPECT_EQ(0, ZAZAVO_FEReadFrame(handle, &frame, &unused));
    EXPECT_EQ(0, ZAZAVO_FECloseFile(handle));
}

TEST_F(RealRecording, FolderCheckByOpening) {
    CopyRecording(dir_, "A/B/" + RecName(1, "20230517100000"));
    CopyRecording(dir_, "top/PerAlarm/" + RecName(1, "20230517100000"));
    CopyRecording(dir_, "deep/PerAlarm/E1/" + RecName(1, "20230517100000"));
    struct Case {
        std::string folder;
        int result;
    };
    const Case cases[] = {
        {dir_ / "A/B/", 0}, {dir_ / "A/B", 0},   {dir_ / "A?B?", 1},  // found, but the path opened keeps the '?'
        {dir_ / "top/", 0}, {dir_ / "deep/", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, ZAZAVO_CheckFolder(c.folder.c_str(), 0, 0, 1, nullptr, nullptr)) << c.folder;
    }
}

TEST_F(RealRecording, FileInformationSpeaksForTheGroup) {
    const std::string real = CopyRecording(dir_, RecName(1, "20230517100000"));
    // This 10-byte fake shares the second with the real recording. Only the first file is opened,
    // and its duration of about one second, between 900 and 1100, makes both count.
    const std::string fake = dir_.MakeFileOfSize(RecName(2, "20230517100000"), 10);
    TestEngine engine(1);
    std::vector<RecGroupInfo> groups;
    EXPECT_EQ(0, engine.SearchFolderFiles(dir_.path().c_str(), &groups, CollectGroup));
    ASSERT_EQ(1u, groups.size());
    // A duration was read, so both files count as playable whatever their size.
    EXPECT_EQ((std::vector<std::string>{real, fake}), GroupFiles(groups[0]));
    EXPECT_GT(groups[0].nDuration, 900);
    EXPECT_LE(groups[0].nDuration, 1100);
    EXPECT_EQ(1, groups[0].nChn[0]);
    EXPECT_EQ(1u, groups[0].nFileFlag[0]);
    const SYSTEMTIME& start = groups[0].stStartTime;
    EXPECT_EQ(2023, start.wYear);
    EXPECT_EQ(17, start.wDay);
    EXPECT_EQ(10, start.wHour);
    EXPECT_EQ(0, start.wMinute);
    EXPECT_EQ(0, start.wSecond);
    ASSERT_EQ(1u, engine.opens.size()) << "the first file spoke; no other was opened";
}

// Runs in the host copy: real recordings at 10:00 (small), fake ones at
// 11:00 (large, cannot be opened).
TEST(DISABLED_RecordingHost, ReportsByFileInformationOrBySize) {
    // Runs only through RecordingHost, in a copy whose Player.ini sets IsReadFileInfo to
    // DZO_READ_INFO. With it on, the real 10:00 pair is reported by duration and the 11:00 fakes
    // fail to open. With it off, only the large fakes pass on size.
    const char* szReadInfo = std::getenv("DZO_READ_INFO");
    ASSERT_NE(nullptr, szReadInfo);
    TempDir dir;
    const std::string real1 = CopyRecording(dir, RecName(1, "20230517100000"));
    const std::string real2 = CopyRecording(dir, RecName(2, "20230517100000"));
    const std::string fake1 = dir.MakeFileOfSize(RecName(1, "20230517110000"), kPlayableSize);
    const std::string fake2 = dir.MakeFileOfSize(RecName(2, "20230517110000"), kPlayableSize);
    std::vector<RecGroupInfo> groups;
    EXPECT_EQ(0, ZAZAVO_SearchFile(dir.path().c_str(), &groups, CollectGroup));
    ASSERT_EQ(1u, groups.size());
    if (std::strcmp(szReadInfo, "1") == 0) {
        EXPECT_EQ((std::vector<std::string>{real1, real2}), GroupFiles(groups[0]));
        EXPECT_GT(groups[0].nDuration, 0);
    } else {
        EXPECT_EQ((std::vector<std::string>{fake1, fake2}), GroupFiles(groups[0]));
        EXPECT_EQ(0, groups[0].nDuration);
    }
    EXPECT_EQ(0u, CRecFileCache::Instance().Size());
}

TEST(RecordingHost, FileInformationOnAndOff) {
    ASSERT_FALSE(SmallRecording().empty());
    // Runs the host test once with file information off and once with it on.
    for (const char* szReadInfo : {"0", "1"}) {
        TempDir host;
        host.WriteFile("Player.ini", std::string("[Config]\nIsReadFileInfo=") + szReadInfo + "\n");
        EXPECT_EQ(0, RunTestInHostCopy(host.path(), "DISABLED_RecordingHost.ReportsByFileInformationOrBySize",
                                       {std::string("DZO_READ_INFO=") + szReadInfo}))
            << szReadInfo;
    }
}

}  // namespace
