// Eight threads at once for a few seconds: three readers that open, read,
// seek, step and close their own recordings and two shared ones, two
// searchers, two checkers and a log writer. A shared recording is used the
// way hosts must use one (never from two threads at the same moment: a lock
// per file name around every call, while several threads hold it open), so
// the table of readers sees opens, shares and closes of one name from many
// threads. Built with -DDZO_TSAN=ON the test shows data races; in every
// build it shows that no rule breaks and that every reader is gone after.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/reader_exercise.h"
#include "common/recordings.h"
#include "common/temp_dir.h"
#include "log/logger.h"
#include "reader/rec_file_cache.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kRunTime = std::chrono::seconds(3);
constexpr int kReaderThreads = 3;
constexpr int kSharedFiles = 2;

// One short recording, copied under every name the threads use.
struct Disk {
    TempDir folder;
    std::vector<std::string> ownFiles;     // one per reader thread
    std::vector<std::string> sharedFiles;  // used by every reader thread
    // A recorder disk for the searches, its files large enough to count as
    // playable without being opened: <root>2023-05-17/ and <root>PerAlarm/.
    std::string dayFolder;
    std::string dayFile;
    std::string alarmFolder;
    std::string checkFolder;  // a folder with one real recording, for the checks
    std::string checkFile;
};

bool MakeDisk(Disk* pDisk) {
    RecordingOptions options;
    options.seconds = 0.4;
    options.keyInterval = 2;
    const std::string source = MakeRecording(pDisk->folder / "source.flv", options);
    if (source.empty()) return false;
    const auto copy = [&](const std::string& relative) {
        const fs::path target = fs::path(pDisk->folder.path()) / relative;
        fs::create_directories(target.parent_path());
        fs::copy_file(source, target);
        return target.string();
    };
    for (int i = 0; i < kReaderThreads; ++i) {
        pDisk->ownFiles.push_back(copy("own/02_" + std::to_string(i + 1) + "_0_0_2020010112300500.flv"));
    }
    for (int i = 0; i < kSharedFiles; ++i) {
        pDisk->sharedFiles.push_back(copy("shared/02_" + std::to_string(i + 1) + "_0_0_2020010112300500.flv"));
    }
    constexpr size_t kPlayableSize = 65537;
    pDisk->dayFolder = pDisk->folder / "disk/2023-05-17/";
    pDisk->dayFile = pDisk->folder.MakeFileOfSize("disk/2023-05-17/02_1_0_0_2023051710000000.flv", kPlayableSize);
    pDisk->folder.MakeFileOfSize("disk/2023-05-17/02_2_0_0_2023051710000000.flv", kPlayableSize);
    pDisk->folder.MakeFileOfSize("disk/2023-05-17/02_1_0_0_2023051710100000.flv", kPlayableSize);
    pDisk->folder.MakeFileOfSize("disk/PerAlarm/E1/02_1_80_0_2023051710300000.flv", kPlayableSize);
    pDisk->alarmFolder = pDisk->folder / "disk/PerAlarm/";
    pDisk->checkFolder = pDisk->folder / "checks/";
    pDisk->checkFile = copy("checks/02_1_0_0_2023051710000000.flv");
    return true;
}

int IgnoreGroup(RecGroupInfo*, void* pUser) {
    static_cast<std::atomic<int>*>(pUser)->fetch_add(1);
    return 0;
}
int IgnoreDay(RecDayInfo*, void* pUser) {
    static_cast<std::atomic<int>*>(pUser)->fetch_add(1);
    return 0;
}
int IgnoreEvent(RecEventInfo*, void* pUser) {
    static_cast<std::atomic<int>*>(pUser)->fetch_add(1);
    return 0;
}

class ThreadStress : public ::testing::Test {
protected:
    void SetUp() override {
        av_log_set_level(AV_LOG_QUIET);
        ASSERT_TRUE(MakeDisk(&disk_)) << "ffmpeg could not make the recording";
        deadline_ = Clock::now() + kRunTime;
    }

    bool Running() const { return Clock::now() < deadline_; }

    void Report(const ReaderExercise& exercise) {
        if (exercise.fault().empty()) return;
        std::lock_guard<std::mutex> guard(faultLock_);
        faults_.push_back(exercise.fault());
    }

    // Its own recording, from open to close, with nobody else involved.
    void PlayOwn(const std::string& path) {
        ReaderExercise exercise;
        if (exercise.Open(path)) {
            exercise.ReadRecords();
            exercise.Read(8);
            exercise.SeekTo(0.5);
            exercise.Read(2);
            exercise.Step(true, 1);
            exercise.Step(false, 1);
            exercise.Close();
        } else {
            failedOpens_.fetch_add(1);
        }
        Report(exercise);
        plays_.fetch_add(1);
    }

    // A shared recording: opened, used a few times and closed, each call
    // under the file's lock, with the lock let go in between so that other
    // threads open, use and close the same reader meanwhile.
    void PlayShared(int nFile, int nRound) {
        std::mutex& lock = sharedLocks_[nFile];
        const std::string& path = disk_.sharedFiles[nFile];
        ReaderExercise exercise;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!exercise.Open(path)) failedOpens_.fetch_add(1);
        }
        for (int i = 0; i < 3 && exercise.handle() != nullptr; ++i) {
            std::lock_guard<std::mutex> guard(lock);
            switch ((nRound + i) % 3) {
                case 0:
                    exercise.Read(4);
                    break;
                case 1:
                    exercise.SeekTo(0.5);
                    exercise.Step(true, 1);
                    break;
                default:
                    exercise.SeekBegin();
                    exercise.Step(false, 1);
                    break;
            }
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            exercise.Close();
        }
        Report(exercise);
        plays_.fetch_add(1);
    }

    void Reader(int nThread) {
        for (int nRound = 0; nRound == 0 || Running(); ++nRound) {
            PlayOwn(disk_.ownFiles[nThread]);
            PlayShared((nThread + nRound) % kSharedFiles, nRound);
        }
    }

    void Searcher() {
        for (int nRound = 0; nRound == 0 || Running(); ++nRound) {
            const std::string root = fs::path(disk_.dayFolder).parent_path().parent_path().string() + "/";
            EXPECT_EQ(0, ZAZAVO_SearchDay(root.c_str(), &found_, IgnoreDay));
            EXPECT_EQ(0, ZAZAVO_SearchFile(disk_.dayFolder.c_str(), &found_, IgnoreGroup));
            ZAZAVO_SearchEvent(disk_.alarmFolder.c_str(), &found_, IgnoreEvent);
            EXPECT_EQ(0, ZAZAVO_SearchMatchFile(disk_.dayFile.c_str(), &found_, IgnoreGroup));
            EXPECT_EQ(0, ZAZAVO_CheckFileName(disk_.dayFile.c_str()));
            searches_.fetch_add(1);
        }
    }

    // The checks open their recording through the table of readers, two
    // threads at once; no reader thread touches it.
    void Checker() {
        for (int nRound = 0; nRound == 0 || Running(); ++nRound) {
            TerminalInfo terminal{};
            IONameInfo ioName{};
            EXPECT_EQ(0, ZAZAVO_CheckFile(disk_.checkFile.c_str(), 0, 0, 1, &terminal, &ioName));
            EXPECT_EQ(0, ZAZAVO_CheckFolder(disk_.checkFolder.c_str(), 0, 0, 1, &terminal, &ioName));
            checks_.fetch_add(1);
        }
    }

    void Logger() {
        for (int nRound = 0; nRound == 0 || Running(); ++nRound) {
            CLogger::GetInstance()->WriteLog(2, "thread stress line %d", nRound);
            CLogger::GetInstance()->WriteLog(1, "thread stress detail %d", nRound);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Disk disk_;
    Clock::time_point deadline_;
    std::mutex sharedLocks_[kSharedFiles];
    std::mutex faultLock_;
    std::vector<std::string> faults_;
    std::atomic<int> plays_{0};
    std::atomic<int> failedOpens_{0};
    std::atomic<int> searches_{0};
    std::atomic<int> checks_{0};
    std::atomic<int> found_{0};
};

TEST_F(ThreadStress, EightThreadsAtOnceLeaveNoReaderBehind) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kReaderThreads; ++i) threads.emplace_back([this, i] { Reader(i); });
    threads.emplace_back([this] { Searcher(); });
    threads.emplace_back([this] { Searcher(); });
    threads.emplace_back([this] { Checker(); });
    threads.emplace_back([this] { Checker(); });
    threads.emplace_back([this] { Logger(); });
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(faults_, std::vector<std::string>{});
    EXPECT_EQ(failedOpens_.load(), 0);
    EXPECT_GE(plays_.load(), 2 * kReaderThreads);
    EXPECT_GT(searches_.load(), 0);
    EXPECT_GT(checks_.load(), 0);
    EXPECT_GT(found_.load(), 0);
    EXPECT_EQ(CRecFileCache::Instance().Size(), 0u) << "every reader was destroyed";
}

}  // namespace
