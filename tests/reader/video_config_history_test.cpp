// The configurations of a recording's video by the positions from which
// each is in effect.
#include "reader/flv/video_config_history.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<uint8_t> kFirst = {1, 2, 3};
const std::vector<uint8_t> kSecond = {4, 5, 6, 7};

// The record in effect at a position, "" when none.
std::vector<uint8_t> RecordAt(const CVideoConfigHistory& history, int64_t nPosition) {
    const CVideoConfigHistory::ConfigPtr config = history.At(nPosition);
    return config != nullptr ? config->record : std::vector<uint8_t>{};
}

TEST(VideoConfigHistoryTest, EachPositionGetsTheLastConfigurationAtOrBeforeIt) {
    CVideoConfigHistory history;
    history.Reset(kFirst.data(), kFirst.size(), 4);
    EXPECT_TRUE(history.Note(1000, kSecond.data(), kSecond.size(), 2));
    // Back at the first configuration further on (a seek back re-reads it).
    EXPECT_TRUE(history.Note(5000, kFirst.data(), kFirst.size(), 4));
    const struct {
        int64_t nPosition;
        std::vector<uint8_t> expected;
    } cases[] = {
        {-1, {}}, {0, kFirst}, {999, kFirst}, {1000, kSecond}, {4999, kSecond}, {5000, kFirst}, {1 << 30, kFirst},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, RecordAt(history, c.nPosition)) << c.nPosition;
    EXPECT_EQ(2, history.At(2000)->nLengthSize);
}

// A header that repeats the configuration in effect (recorders that write
// it before every key frame) adds nothing.
TEST(VideoConfigHistoryTest, ARepeatedHeaderAddsNothing) {
    CVideoConfigHistory history;
    history.Reset(kFirst.data(), kFirst.size(), 4);
    for (int64_t nPosition = 100; nPosition < 100000; nPosition += 100) {
        EXPECT_TRUE(history.Note(nPosition, kFirst.data(), kFirst.size(), 4));
    }
    EXPECT_EQ(1u, history.Count());
    EXPECT_TRUE(history.Holds(50000, kFirst.data(), kFirst.size()));
    EXPECT_FALSE(history.Holds(50000, kSecond.data(), kSecond.size()));
}

TEST(VideoConfigHistoryTest, AStreamWithoutConfigurationKnowsNoneBeforeItsFirstHeader) {
    CVideoConfigHistory history;
    history.Reset(nullptr, 0, 0);
    EXPECT_EQ(nullptr, history.At(0));
    EXPECT_TRUE(history.Note(300, kSecond.data(), kSecond.size(), 4));
    EXPECT_EQ(nullptr, history.At(299));
    EXPECT_EQ(kSecond, RecordAt(history, 300));
}

TEST(VideoConfigHistoryTest, RefusesWhatItCannotKeep) {
    CVideoConfigHistory history;
    history.Reset(kFirst.data(), kFirst.size(), 4);
    const std::vector<uint8_t> huge(CVideoConfigHistory::kMaxRecordSize + 1, 1);
    EXPECT_FALSE(history.Note(-1, kSecond.data(), kSecond.size(), 4));
    EXPECT_FALSE(history.Note(10, nullptr, 0, 4));
    EXPECT_FALSE(history.Note(10, huge.data(), huge.size(), 4));
    // Configurations that alternate at every packet stop being kept at the
    // bound; what was kept stays.
    for (size_t n = 1; n < CVideoConfigHistory::kMaxConfigs; ++n) {
        const std::vector<uint8_t>& record = n % 2 == 1 ? kSecond : kFirst;
        ASSERT_TRUE(history.Note(static_cast<int64_t>(n) * 10, record.data(), record.size(), 4));
    }
    EXPECT_EQ(CVideoConfigHistory::kMaxConfigs, history.Count());
    EXPECT_FALSE(history.Note(int64_t{1} << 40, kFirst.data(), kFirst.size(), 4));
    EXPECT_EQ(kSecond, RecordAt(history, 10));
}

// Stretches of known tags join where they overlap or touch, in any order.
TEST(VideoConfigHistoryTest, KnownStretchesJoin) {
    CVideoConfigHistory history;
    history.Reset(kFirst.data(), kFirst.size(), 4);
    history.NoteKnown(100, 200, true);
    history.NoteKnown(300, 400, false);
    history.NoteKnown(-5, 50, true);  // no position: nothing
    history.NoteKnown(90, 80, true);  // backwards: nothing
    const struct {
        int64_t nPosition;
        bool bKnown;
    } before[] = {{-1, false}, {0, false}, {99, false}, {100, true}, {200, true}, {250, false}, {400, true}};
    for (const auto& c : before) EXPECT_EQ(c.bKnown, history.IsKnown(c.nPosition)) << c.nPosition;
    int64_t nStart = -1;
    EXPECT_FALSE(history.FindUnsettledStart(150, &nStart));
    EXPECT_TRUE(history.FindUnsettledStart(350, &nStart));
    EXPECT_EQ(300, nStart);
    // Joined from before, a stretch takes the start of the one before and
    // whether that is settled.
    history.NoteKnown(200, 300, false);
    EXPECT_TRUE(history.IsKnown(250));
    EXPECT_FALSE(history.FindUnsettledStart(350, &nStart));
    history.NoteKnown(50, 500, false);
    EXPECT_TRUE(history.FindUnsettledStart(450, &nStart));
    EXPECT_EQ(50, nStart);
    EXPECT_TRUE(history.IsKnown(50));
    EXPECT_TRUE(history.IsKnown(500));
    EXPECT_FALSE(history.IsKnown(501));
    // A new recording forgets them.
    history.Reset(kFirst.data(), kFirst.size(), 4);
    EXPECT_FALSE(history.IsKnown(250));
}

}  // namespace
