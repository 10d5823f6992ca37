// The table of open readers: sharing, counting, failures, threads, tear-down.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "reader/file_flv.h"
#include "reader/rec_file_cache.h"
#include "reader_test_support.h"

namespace {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void AppendToFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each test has a table of its own; the process-wide one is the same class.
class RecFileCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = NamedH264Aac();
        ASSERT_FALSE(path_.empty());
    }

    CRecFile* Open(const std::string& path, uint32_t* pError) {
        return cache_.CreateRecFile(path.c_str(), 5, 0, 0, 0, pError);
    }

    CRecFileCache cache_;
    std::string path_;
};

TEST_F(RecFileCacheTest, SameNameTwiceSharesOneRewoundReader) {
    uint32_t error = 9;
    CRecFile* first = Open(path_, &error);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, error);
    for (int i = 0; i < 10; ++i) {
        FrameInfo frame{};
        ASSERT_EQ(0, first->ReadFrame(&frame, nullptr));
    }
    error = 9;
    CRecFile* second = Open(path_, &error);
    EXPECT_EQ(first, second);
    EXPECT_EQ(0u, error);
    EXPECT_EQ(1u, cache_.Size());
    // Reuse rewinds: the next frame is the first of the recording again.
    FrameInfo frame{};
    ASSERT_EQ(0, second->ReadFrame(&frame, nullptr));
    EXPECT_EQ(ZAZAVO_FRAME_VIDEO_KEY, frame.nFrameType);
    EXPECT_EQ(kNamedStartUs, uint64_t{frame.nTimeStamp});
    cache_.ReleaseRecFile(first);
    cache_.ReleaseRecFile(second);
    EXPECT_EQ(0u, cache_.Size());
}

TEST_F(RecFileCacheTest, ClosingOneOfTwoKeepsTheReaderForTheOther) {
    CRecFile* first = Open(path_, nullptr);
    CRecFile* second = Open(path_, nullptr);
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(first, second);
    cache_.ReleaseRecFile(first);
    EXPECT_EQ(1u, cache_.Size());
    FrameInfo frame{};
    EXPECT_EQ(0, second->ReadFrame(&frame, nullptr));
    cache_.ReleaseRecFile(second);
    EXPECT_EQ(0u, cache_.Size());
    // A third open makes a new reader.
    uint32_t error = 9;
    CRecFile* third = Open(path_, &error);
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(0u, error);
    EXPECT_EQ(1u, cache_.Size());
    cache_.ReleaseRecFile(third);
}

TEST_F(RecFileCacheTest, NamesDifferingInCaseGetTwoReaders) {
    TempDir folder;
    const std::string lower = folder / "02_1_0_0_2020010112300500.flv";
    const std::string upper = folder / "02_1_0_0_2020010112300500.FLV";
    std::filesystem::copy_file(path_, lower);
    std::filesystem::copy_file(path_, upper);
    CRecFile* a = Open(lower, nullptr);
    CRecFile* b = Open(upper, nullptr);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    EXPECT_EQ(2u, cache_.Size());
    cache_.ReleaseRecFile(a);
    cache_.ReleaseRecFile(b);
    EXPECT_EQ(0u, cache_.Size());
}

TEST_F(RecFileCacheTest, FailedOpenLeavesTheTableUnchanged) {
    CRecFile* kept = Open(path_, nullptr);
    ASSERT_NE(nullptr, kept);
    const size_t descriptors = OpenDescriptors();
    for (const std::string& bad : {std::string("/nonexistent/02_1_0_0_2020010112300500.flv"), AudioOnlyFlv()}) {
        uint32_t error = 9;
        EXPECT_EQ(nullptr, Open(bad, &error)) << bad;
        EXPECT_EQ(1u, error);
        EXPECT_EQ(1u, cache_.Size());
    }
    EXPECT_EQ(descriptors, OpenDescriptors());  // the failed readers were closed
    uint32_t error = 9;
    EXPECT_EQ(nullptr, cache_.CreateRecFile(nullptr, 0, 0, 0, 0, &error));
    EXPECT_EQ(1u, error);
    EXPECT_EQ(kept, Open(path_, &error));
    EXPECT_EQ(0u, error);
    cache_.ReleaseRecFile(kept);
    cache_.ReleaseRecFile(kept);
}

TEST_F(RecFileCacheTest, PointersTheTableDoesNotHoldAreLeftAlone) {
    CFileFLV notOurs;
    cache_.ReleaseRecFile(&notOurs);  // destroying it would crash here
    cache_.RemoveRecFile(&notOurs);
    cache_.ReleaseRecFile(nullptr);
    cache_.RemoveRecFile(nullptr);
    CRecFile* reader = Open(path_, nullptr);
    ASSERT_NE(nullptr, reader);
    cache_.ReleaseRecFile(reader);
    cache_.ReleaseRecFile(reader);  // a second close of one handle is ignored
    EXPECT_EQ(0u, cache_.Size());
}

TEST_F(RecFileCacheTest, RemoveDestroysWhateverTheCount) {
    CRecFile* reader = Open(path_, nullptr);
    ASSERT_EQ(reader, Open(path_, nullptr));
    cache_.RemoveRecFile(reader);
    EXPECT_EQ(0u, cache_.Size());
}

// Threads that open one new name together all get the one registered reader;
// the readers opened in vain are destroyed, and the count matches the holders.
TEST_F(RecFileCacheTest, ConcurrentOpensOfOneNewName) {
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<CRecFile*> readers(kThreads, nullptr);
    std::vector<uint32_t> errors(kThreads, 9);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            readers[i] = Open(path_, &errors[i]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(readers[0], readers[i]);
        EXPECT_EQ(0u, errors[i]);
    }
    ASSERT_NE(nullptr, readers[0]);
    EXPECT_EQ(1u, cache_.Size());
    for (int i = 0; i < kThreads - 1; ++i) cache_.ReleaseRecFile(readers[i]);
    EXPECT_EQ(1u, cache_.Size());
    FrameInfo frame{};
    EXPECT_EQ(0, readers[0]->ReadFrame(&frame, nullptr));
    cache_.ReleaseRecFile(readers[0]);
    EXPECT_EQ(0u, cache_.Size());
}

// A handle is a number the table never hands out twice: after the last close
// of one reader, a new reader of the same name, or one the allocator placed
// at the old reader's address, gets another number, and the old number finds
// nothing and closes nothing.
TEST_F(RecFileCacheTest, AHandleIsNeverHandedOutTwice) {
    const std::string other = PlainH264Aac();
    ASSERT_FALSE(other.empty());
    CRecFile* first = Open(path_, nullptr);
    ASSERT_NE(nullptr, first);
    const uintptr_t firstHandle = cache_.HandleOf(first);
    ASSERT_NE(0u, firstHandle);
    EXPECT_EQ(first, cache_.FindReader(firstHandle).get());
    cache_.ReleaseHandle(firstHandle);
    EXPECT_EQ(0u, cache_.HandleOf(first)) << "gone with its last holder";

    std::vector<uintptr_t> handles{firstHandle};
    for (const std::string& name : {path_, other}) {
        CRecFile* reader = Open(name, nullptr);
        ASSERT_NE(nullptr, reader);
        const uintptr_t handle = cache_.HandleOf(reader);
        for (uintptr_t earlier : handles) EXPECT_NE(earlier, handle) << name;
        handles.push_back(handle);
        EXPECT_EQ(nullptr, cache_.FindReader(firstHandle));
        cache_.ReleaseHandle(firstHandle);  // a second close of the first handle
        EXPECT_EQ(1u, cache_.HolderCount(reader)) << "the old handle released nothing of " << name;
        EXPECT_EQ(reader, cache_.FindReader(handle).get());
        FrameInfo frame{};
        EXPECT_EQ(0, reader->ReadFrame(&frame, nullptr));
        cache_.ReleaseHandle(handle);
    }
    EXPECT_EQ(0u, cache_.Size());
    EXPECT_EQ(nullptr, cache_.FindReader(0));
    EXPECT_EQ(0u, cache_.HandleOf(nullptr));
}

// A reader found by its handle stays alive while the finder holds it, even
// when its last holder closes it meanwhile on another thread; it goes when
// the finder lets go.
TEST_F(RecFileCacheTest, AReaderFoundByItsHandleOutlivesItsLastClose) {
    CRecFile* reader = Open(path_, nullptr);
    ASSERT_NE(nullptr, reader);
    const uintptr_t handle = cache_.HandleOf(reader);
    std::shared_ptr<CRecFile> found = cache_.FindReader(handle);
    ASSERT_EQ(reader, found.get());
    std::thread([&] { cache_.ReleaseHandle(handle); }).join();
    EXPECT_EQ(0u, cache_.Size());
    EXPECT_EQ(nullptr, cache_.FindReader(handle));
    FrameInfo frame{};
    EXPECT_EQ(0, found->ReadFrame(&frame, nullptr)) << "still alive for its finder";
    EXPECT_EQ(kNamedStartUs, uint64_t{frame.nTimeStamp});
    found.reset();  // destroyed here (the sanitizer build sees any use after)
}

// A name leads to its reader only while it names the file that reader
// opened. Renamed over, deleted, or deleted and made again: the next opener
// gets a new reader (or the failure), and the old one stays with its holders
// until their last release.
TEST_F(RecFileCacheTest, ANameThatNamesAnotherFileNowGetsANewReader) {
    enum class Change { kRenamedOver, kDeletedAndMadeAgain, kDeleted };
    for (const Change change : {Change::kRenamedOver, Change::kDeletedAndMadeAgain, Change::kDeleted}) {
        SCOPED_TRACE(static_cast<int>(change));
        TempDir dir;
        const std::string name = dir / "02_1_0_0_2020010112300500.flv";
        std::filesystem::copy_file(path_, name);
        CRecFile* old = Open(name, nullptr);
        ASSERT_NE(nullptr, old);
        ASSERT_EQ(old, Open(name, nullptr)) << "unchanged: shared";
        FrameInfo frame{};
        for (int i = 0; i < 5; ++i) ASSERT_EQ(0, old->ReadFrame(&frame, nullptr));
        const uintptr_t oldHandle = cache_.HandleOf(old);
        ASSERT_NE(0u, oldHandle);

        if (change == Change::kRenamedOver) {
            std::filesystem::copy_file(path_, dir / "newer.flv");
            std::filesystem::rename(dir / "newer.flv", name);
        } else {
            std::filesystem::remove(name);
            if (change == Change::kDeletedAndMadeAgain) std::filesystem::copy_file(path_, name);
        }
        uint32_t error = 9;
        CRecFile* fresh = Open(name, &error);
        if (change == Change::kDeleted) {
            EXPECT_EQ(nullptr, fresh);
            EXPECT_EQ(1u, error);
            EXPECT_EQ(1u, cache_.Size());
        } else {
            ASSERT_NE(nullptr, fresh);
            EXPECT_NE(old, fresh);
            EXPECT_EQ(0u, error);
            EXPECT_EQ(2u, cache_.Size());
            EXPECT_EQ(fresh, Open(name, nullptr)) << "the name leads to the new reader now";
            EXPECT_EQ(2u, cache_.HolderCount(fresh));
            EXPECT_NE(oldHandle, cache_.HandleOf(fresh));
        }
        // The old reader is untouched: not rewound, still reading, and still
        // found by its handle.
        EXPECT_EQ(2u, cache_.HolderCount(old));
        EXPECT_EQ(old, cache_.FindReader(oldHandle).get());
        FrameInfo next{};
        ASSERT_EQ(0, old->ReadFrame(&next, nullptr));
        EXPECT_GT(next.nTimeStamp, uint64_t{kNamedStartUs});
        cache_.ReleaseRecFile(old);
        EXPECT_EQ(1u, cache_.HolderCount(old));
        cache_.ReleaseRecFile(old);
        EXPECT_EQ(0u, cache_.HolderCount(old)) << "gone with its last holder";
        EXPECT_EQ(nullptr, cache_.FindReader(oldHandle));
        if (fresh != nullptr) {
            EXPECT_EQ(1u, cache_.Size());
            cache_.ReleaseRecFile(fresh);
            cache_.ReleaseRecFile(fresh);
        }
        EXPECT_EQ(0u, cache_.Size());
    }
}

// A file that grew or was written over in place since its reader opened is
// read afresh: the second caller gets a new reader of the file as it is now,
// and the first keeps its own.
TEST_F(RecFileCacheTest, AFileThatChangedGetsANewReader) {
    const std::string longer = VideoOnlyFlv(3.2);
    ASSERT_FALSE(longer.empty());
    const std::string whole = ReadWholeFile(longer);
    enum class Change { kGrown, kWrittenOver };
    for (const Change change : {Change::kGrown, Change::kWrittenOver}) {
        SCOPED_TRACE(static_cast<int>(change));
        TempDir dir;
        const std::string name = dir / "02_1_0_0_2020010112300500.flv";
        if (change == Change::kGrown) {
            WriteWholeFile(name, whole.substr(0, 20000));
        } else {
            std::filesystem::copy_file(path_, name);
        }
        CRecFile* old = Open(name, nullptr);
        ASSERT_NE(nullptr, old);
        const int32_t nOldDuration = old->m_fileInfo.nDuration;
        if (change == Change::kGrown) {
            AppendToFile(name, whole.substr(20000));
        } else {
            WriteWholeFile(name, whole);  // the same file, its bytes replaced
        }
        CRecFile* fresh = Open(name, nullptr);
        ASSERT_NE(nullptr, fresh);
        EXPECT_NE(old, fresh);
        EXPECT_EQ(3200, fresh->m_fileInfo.nDuration);
        EXPECT_EQ(nOldDuration, old->m_fileInfo.nDuration);
        EXPECT_EQ(1u, cache_.HolderCount(old));
        cache_.ReleaseRecFile(old);
        cache_.ReleaseRecFile(fresh);
        EXPECT_EQ(0u, cache_.Size());
    }
}

// Replaced twice while every reader is held: each stays reachable and
// counted, and the teardown of the table closes them all.
TEST(RecFileCacheReplaced, EveryReplacedReaderIsKeptAndDestroyedOnce) {
    const std::string source = NamedH264Aac();
    ASSERT_FALSE(source.empty());
    TempDir dir;
    const std::string name = dir / "02_1_0_0_2020010112300500.flv";
    const size_t before = OpenDescriptors();
    {
        CRecFileCache cache;
        std::vector<CRecFile*> readers;
        for (int i = 0; i < 3; ++i) {
            std::filesystem::copy_file(source, dir / "next.flv");
            std::filesystem::rename(dir / "next.flv", name);
            readers.push_back(cache.CreateRecFile(name.c_str(), 0, 0, 0, 0, nullptr));
            ASSERT_NE(nullptr, readers.back());
        }
        EXPECT_NE(readers[0], readers[1]);
        EXPECT_NE(readers[1], readers[2]);
        EXPECT_EQ(3u, cache.Size());
        for (CRecFile* reader : readers) EXPECT_EQ(1u, cache.HolderCount(reader));
        cache.ReleaseRecFile(readers[1]);
        EXPECT_EQ(2u, cache.Size());
        cache.RemoveRecFile(readers[0]);
        EXPECT_EQ(1u, cache.Size());
        EXPECT_EQ(readers[2], cache.CreateRecFile(name.c_str(), 0, 0, 0, 0, nullptr));
        // Replaced once more, then left to the teardown with both readers held.
        std::filesystem::copy_file(source, dir / "next.flv");
        std::filesystem::rename(dir / "next.flv", name);
        ASSERT_NE(nullptr, cache.CreateRecFile(name.c_str(), 0, 0, 0, 0, nullptr));
        EXPECT_EQ(2u, cache.Size());
    }
    EXPECT_EQ(before, OpenDescriptors());  // and the sanitizer build finds no leak
}

TEST(RecFileCacheTeardown, ClosesAndDestroysEveryReaderStillOpen) {
    const std::string path = NamedH264Aac();
    const std::string other = PlainH264Aac();
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(other.empty());
    const size_t before = OpenDescriptors();
    {
        CRecFileCache cache;
        ASSERT_NE(nullptr, cache.CreateRecFile(path.c_str(), 0, 0, 0, 0, nullptr));
        ASSERT_NE(nullptr, cache.CreateRecFile(path.c_str(), 0, 0, 0, 0, nullptr));
        ASSERT_NE(nullptr, cache.CreateRecFile(other.c_str(), 0, 0, 0, 0, nullptr));
        EXPECT_EQ(before + 2, OpenDescriptors());
    }
    EXPECT_EQ(before, OpenDescriptors());  // and the sanitizer build finds no leak
}

TEST(RecFileCacheInstance, OneProcessWideTable) {
    EXPECT_EQ(&CRecFileCache::Instance(), &CRecFileCache::Instance());
    const std::string path = NamedH264Aac();
    ASSERT_FALSE(path.empty());
    CRecFileCache& table = CRecFileCache::Instance();
    const size_t before = table.Size();
    CRecFile* reader = table.CreateRecFile(path.c_str(), 0, 0, 0, 0, nullptr);
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(before + 1, table.Size());
    table.ReleaseRecFile(reader);
    EXPECT_EQ(before, table.Size());
}

}  // namespace
