// A player plays one recording on one thread while other threads check it,
// check its folder and search its day with file information on ("Player.ini"
// IsReadFileInfo=1), and a second host that opened the same name copies the
// records of the shared reader. The player runs a fixed script of reads,
// seeks and key-frame steps again and again; every frame it gets must be the
// frame that the same script gave with nobody else around: no check or
// search ever moves, reads or rewinds the reader it plays. Runs in a copy of
// this program beside that "Player.ini"; built with -DDZO_TSAN=ON it shows
// the data races too.
extern "C" {
#include <libavutil/log.h>
}
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/host_process.h"
#include "common/recordings.h"
#include "common/temp_dir.h"
#include "duruzuruz_ova.h"
#include "reader/rec_file_cache.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRunTime = std::chrono::seconds(2);

// What a frame was, without its payload pointer.
struct SeenFrame {
    int nAnswer;
    uint64_t nTimeStamp;
    uint32_t nDataLen;
    uint32_t nFrameType;
    bool operator==(const SeenFrame& other) const {
        return nAnswer == other.nAnswer && nTimeStamp == other.nTimeStamp && nDataLen == other.nDataLen &&
               nFrameType == other.nFrameType;
    }
};

template <typename Operation>
void Record(std::vector<SeenFrame>* pSeen, Operation operation) {
    FrameInfo frame{};
    FrameInfo second{};
    const int nAnswer = operation(&frame, &second);
    pSeen->push_back({nAnswer, frame.nTimeStamp, frame.nDataLen, frame.nFrameType});
}

// The player's script: from the start to the end, a seek into the middle,
// steps on and back, and the start again.
std::vector<SeenFrame> PlayScript(ZAZAVO_HANDLE handle) {
    std::vector<SeenFrame> seen;
    const auto read = [&](FrameInfo* pFrame, FrameInfo* pSecond) {
        return ZAZAVO_FEReadFrame(handle, pFrame, pSecond);
    };
    ZAZAVO_FESeekBegin(handle);
    for (int i = 0; i < 200; ++i) Record(&seen, read);
    seen.push_back({ZAZAVO_FESeekIFrame(handle, 1000), 0, 0, 0});
    for (int i = 0; i < 5; ++i) Record(&seen, read);
    for (int i = 0; i < 2; ++i) {
        Record(&seen,
               [&](FrameInfo* pFrame, FrameInfo* pSecond) { return ZAZAVO_FEForwardIFrame(handle, pFrame, pSecond); });
    }
    for (int i = 0; i < 3; ++i) {
        Record(&seen,
               [&](FrameInfo* pFrame, FrameInfo* pSecond) { return ZAZAVO_FEBackwardIFrame(handle, pFrame, pSecond); });
    }
    return seen;
}

int CountGroup(RecGroupInfo* pGroup, void* pUser) {
    if (pGroup->nDuration > 0) static_cast<std::atomic<int>*>(pUser)->fetch_add(1);
    return 0;
}

// The child's half, beside a "Player.ini" that turns file information on.
TEST(DISABLED_PlayWhileSearchingChild, Runs) {
    av_log_set_level(AV_LOG_QUIET);
    TempDir disk;
    disk.MakeFolder("2023-05-17");
    const std::string day = disk / "2023-05-17/";
    RecordingOptions options;
    options.seconds = 3.0;
    const std::string path = MakeRecording(day + "02_1_0_0_2023051710000000.flv", options);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(MakeRecording(day + "02_2_0_0_2023051710000000.flv", options).empty());

    ZAZAVO_HANDLE player = nullptr;
    ASSERT_EQ(0, ZAZAVO_FEOpenFile(path.c_str(), 1, 0, 0, 0, &player));
    const std::vector<SeenFrame> expected = PlayScript(player);
    // The second host opens the name now: opening a shared reader rewinds it,
    // as a new holder expects its start; from here on it only reads records.
    ZAZAVO_HANDLE shared = nullptr;
    ASSERT_EQ(0, ZAZAVO_FEOpenFile(path.c_str(), 1, 0, 0, 0, &shared));
    ASSERT_EQ(player, shared);

    std::atomic<bool> bRunning{true};
    std::atomic<int> nPlays{0};
    std::atomic<int> nMismatches{0};
    std::atomic<int> nWrongAnswers{0};
    std::atomic<int> nInformedGroups{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (bRunning) {
            if (PlayScript(player) != expected) nMismatches.fetch_add(1);
            nPlays.fetch_add(1);
        }
    });
    // The second host copies the shared reader's records meanwhile.
    threads.emplace_back([&] {
        while (bRunning) {
            OpenFileInfo info{};
            VideoParam video{};
            WAVEFORMATEX format{};
            uint32_t nExtra = 0;
            if (ZAZAVO_FEGetFileInfo(shared, &info) != 0 || ZAZAVO_FEGetVideoParam(shared, &video) != 0 ||
                ZAZAVO_FEGetWaveFormat(shared, &format, &nExtra, &nExtra, &nExtra) != 0) {
                nWrongAnswers.fetch_add(1);
            }
        }
    });
    for (int nChecker = 0; nChecker < 2; ++nChecker) {
        threads.emplace_back([&, nChecker] {
            while (bRunning) {
                TerminalInfo terminal{};
                IONameInfo ioName{};
                int nAnswer = ZAZAVO_CheckFile(path.c_str(), 0, 0, 1, &terminal, &ioName);
                nAnswer |= ZAZAVO_CheckFolder(day.c_str(), 0, 0, 1, &terminal, &ioName);
                nAnswer |= nChecker == 0 ? ZAZAVO_SearchFile(day.c_str(), &nInformedGroups, CountGroup)
                                         : ZAZAVO_SearchMatchFile(path.c_str(), &nInformedGroups, CountGroup);
                if (nAnswer != 0) nWrongAnswers.fetch_add(1);
            }
        });
    }
    const auto start = Clock::now();
    while (Clock::now() - start < kRunTime || nPlays < 3) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bRunning = false;
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(0, nMismatches.load()) << "of " << nPlays.load() << " plays";
    EXPECT_EQ(0, nWrongAnswers.load());
    EXPECT_GT(nInformedGroups.load(), 0) << "the searches read no file information";
    EXPECT_EQ(0, ZAZAVO_FECloseFile(shared));
    EXPECT_EQ(0, ZAZAVO_FECloseFile(player));
    EXPECT_EQ(0u, CRecFileCache::Instance().Size());
}

TEST(PlayWhileSearching, ChecksAndSearchesNeverMoveThePlayedReader) {
    TempDir host;
    host.WriteFile("Player.ini", "[Config]\nIsReadFileInfo=1\n");
    EXPECT_EQ(0, RunTestInHostCopy(host.path(), "DISABLED_PlayWhileSearchingChild.Runs"));
}

}  // namespace
