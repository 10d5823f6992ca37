// The information kept from earlier information opens: served while the
// file is unchanged, read again when it grew, was replaced, was touched or
// is asked for on another channel, never served for a file that is gone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "reader/file_info_cache.h"
#include "reader/rec_file_info_open.h"
#include "reader_test_support.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<RecFileFacts> InfoOf(const std::string& path, int nChn, uint32_t* pResult) {
    auto pFacts = std::make_unique<RecFileFacts>();
    std::memset(pFacts.get(), 0xA5, sizeof(RecFileFacts));
    *pResult = OpenRecFileForInfo(path.c_str(), nChn, 0, 0, 1, pFacts.get());
    return pFacts;
}

// The information of two openings, the counts of what each read aside.
bool SameInformation(const RecFileFacts& a, const RecFileFacts& b) {
    RecFileFacts left = a;
    RecFileFacts right = b;
    left.nBytesRead = right.nBytesRead = 0;
    left.nReads = right.nReads = 0;
    return std::memcmp(&left, &right, sizeof(RecFileFacts)) == 0;
}

std::string Longer() {
    RecordingOptions options;
    options.seconds = 3.0;
    return Recording("cache_longer.flv", options);
}

class FileInfoCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        QuietFfmpeg();
        ASSERT_FALSE(NamedH264Aac().empty());
        ASSERT_FALSE(Longer().empty());
        path_ = dir_ / kNamedFile;
        fs::copy_file(NamedH264Aac(), path_);
        first_ = InfoOf(path_, 1, &result_);
        ASSERT_EQ(0u, result_);
        ASSERT_GT(first_->nBytesRead, 0u);
        ASSERT_GT(first_->nReads, 0u);
    }

    TempDir dir_;
    std::string path_;
    uint32_t result_ = 1;
    std::unique_ptr<RecFileFacts> first_;
};

TEST_F(FileInfoCacheTest, UnchangedFileIsNotReadAgain) {
    const auto again = InfoOf(path_, 1, &result_);
    ASSERT_EQ(0u, result_);
    EXPECT_EQ(0u, again->nBytesRead);
    EXPECT_EQ(0u, again->nReads);
    EXPECT_TRUE(SameInformation(*first_, *again));
}

// Each change is made to the file the first opening read; the next opening
// must read the file again and report what it holds now.
TEST_F(FileInfoCacheTest, ChangedFileIsReadAgain) {
    struct Change {
        const char* name;
        void (*apply)(const std::string& path);
    };
    const Change changes[] = {
        {"appended",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << std::string(1000, 'x');
         }},
        {"replaced by another of the same size",
         [](const std::string& path) {
             const std::string other = path + ".new";
             fs::copy_file(path, other);
             fs::rename(other, path);
         }},
        {"touched",
         [](const std::string& path) {
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
         }},
        {"replaced by a longer recording",
         [](const std::string& path) {
             fs::remove(path);
             fs::copy_file(Longer(), path);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const auto before = InfoOf(path_, 1, &result_);
        ASSERT_EQ(0u, result_);
        change.apply(path_);
        const auto after = InfoOf(path_, 1, &result_);
        ASSERT_EQ(0u, result_);
        EXPECT_GT(after->nBytesRead, 0u);
        const auto again = InfoOf(path_, 1, &result_);
        EXPECT_EQ(0u, again->nBytesRead);
        EXPECT_TRUE(SameInformation(*after, *again));
    }
    const auto last = InfoOf(path_, 1, &result_);
    EXPECT_GT(last->fileInfo.nDuration, first_->fileInfo.nDuration);
}

TEST_F(FileInfoCacheTest, FileThatIsGoneFailsAndWritesNothing) {
    fs::remove(path_);
    const auto gone = InfoOf(path_, 1, &result_);
    EXPECT_NE(0u, result_);
    const std::vector<uint8_t> untouched(sizeof(RecFileFacts), 0xA5);
    EXPECT_EQ(0, std::memcmp(untouched.data(), gone.get(), sizeof(RecFileFacts)));
}

// The channel asked for is part of the information of a file whose name
// gives none, so each channel is read and kept on its own.
TEST_F(FileInfoCacheTest, AnotherChannelIsReadOnItsOwn) {
    const auto other = InfoOf(path_, 3, &result_);
    ASSERT_EQ(0u, result_);
    EXPECT_GT(other->nBytesRead, 0u);
    EXPECT_EQ(0u, InfoOf(path_, 3, &result_)->nBytesRead);
    EXPECT_EQ(0u, InfoOf(path_, 1, &result_)->nBytesRead);
}

// A file whose name gives no start takes it from its modification time in
// the local time zone, which may change between searches: it is always read.
TEST(FileInfoCache, UnnamedRecordingIsAlwaysRead) {
    QuietFfmpeg();
    ASSERT_FALSE(PlainH264Aac().empty());
    uint32_t result = 1;
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(InfoOf(PlainH264Aac(), 0, &result)->nBytesRead, 0u) << i;
        EXPECT_EQ(0u, result);
    }
}

// The least recently used entry leaves first, and a full cache stays at its
// bound.
TEST(FileInfoCache, KeepsTheMostRecentlyUsedWithinItsBound) {
    CFileInfoCache cache(2);
    RecFileFacts facts{};
    const platform::FileIdentity a{1, 1, 100, 5};
    const platform::FileIdentity b{1, 2, 100, 5};
    const platform::FileIdentity c{1, 3, 100, 5};
    cache.Store("a", 0, a, facts);
    cache.Store("b", 0, b, facts);
    RecFileFacts found{};
    EXPECT_TRUE(cache.Find("a", 0, a, &found));  // "b" is now the least recently used
    cache.Store("c", 0, c, facts);
    EXPECT_EQ(2u, cache.Size());
    EXPECT_TRUE(cache.Find("a", 0, a, &found));
    EXPECT_FALSE(cache.Find("b", 0, b, &found));
    EXPECT_TRUE(cache.Find("c", 0, c, &found));
    EXPECT_FALSE(cache.Find("c", 1, c, &found)) << "another channel";
    EXPECT_FALSE(cache.Find("c", 0, b, &found)) << "another file under the name";
    cache.Store("c", 0, b, facts);
    EXPECT_TRUE(cache.Find("c", 0, b, &found));
    EXPECT_EQ(2u, cache.Size());
}

// Searches on several threads open the same files for information at once.
TEST(FileInfoCache, OpeningsOnSeveralThreadsAgree) {
    QuietFfmpeg();
    TempDir dir;
    const std::string path = dir / kNamedFile;
    fs::copy_file(NamedH264Aac(), path);
    uint32_t result = 1;
    const auto expected = InfoOf(path, 1, &result);
    ASSERT_EQ(0u, result);
    std::vector<std::thread> threads;
    std::vector<int> agreed(4, 0);
    for (size_t t = 0; t < agreed.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                uint32_t nResult = 1;
                const auto facts = InfoOf(path, 1, &nResult);
                agreed[t] += nResult == 0 && SameInformation(*expected, *facts) ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int n : agreed) EXPECT_EQ(50, n);
}

}  // namespace
