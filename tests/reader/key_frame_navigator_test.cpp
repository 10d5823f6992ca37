// The key-frame navigator over a demuxer of a small file: its answers are
// the key frames that reading the whole file shows, and a position noted is
// a position that reading comes back to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "reader/demuxer.h"
#include "reader/key_frame_navigator.h"
#include "reader/recording_times.h"
#include "reader_test_support.h"

namespace {

using KeyFrame = CKeyFrameNavigator::KeyFrame;
using Answer = CKeyFrameMap::Answer;
using Question = CKeyFrameNavigator::Question;

// A demuxer with its times settled as the reader settles them.
struct Opened {
    CDemuxer demuxer;
    CRecordingTimes times;
    // Declared after the demuxer and the times, so both are already constructed when the navigator
    // takes their addresses.
    CKeyFrameNavigator navigator{&demuxer, &times};

    explicit Opened(const std::string& path) {
        QuietFfmpeg();
        EXPECT_TRUE(demuxer.Open(path, CDemuxer::Analysis::Full)) << path;
        const AVStream* pVideo = demuxer.VideoStream();
        // A video stream that states no start passes false and a start of 0; otherwise start_time
        // is rescaled from the stream's time base, so 1000 in a 1/1000 base gives 1000000 µs.
        const bool bHasStart = pVideo->start_time != AV_NOPTS_VALUE;
        const int64_t nStartUs = bHasStart ? av_rescale_q(pVideo->start_time, pVideo->time_base, kMicroseconds) : 0;
        times.Settle(kNamedStartUs, demuxer.IsFlv(), bHasStart, nStartUs);
    }

    // Packet times go through the same two steps as the reader: pts to microseconds in the
    // stream's time base, then the settled times turn that into a frame time.
    int64_t FrameTime(int64_t nPts) {
        return times.FrameTimeOf(av_rescale_q(nPts, demuxer.VideoStream()->time_base, kMicroseconds));
    }

    // The frame times of the key frames, read from the start.
    std::vector<int64_t> KeyTimes() {
        // Rewinding first makes the list cover the whole file, whatever an earlier read or search
        // left the position at.
        EXPECT_TRUE(demuxer.Rewind());
        std::vector<int64_t> keys;
        AVPacket* pPacket = demuxer.Packet();
        while (demuxer.ReadPacket(pPacket) >= 0) {
            // Only video key packets with a pts are counted, since FrameTime needs a pts to give a
            // time.
            const bool bKey = pPacket->stream_index == demuxer.VideoIndex() &&
                              (pPacket->flags & AV_PKT_FLAG_KEY) != 0 && pPacket->pts != AV_NOPTS_VALUE;
            if (bKey) keys.push_back(FrameTime(pPacket->pts));
            av_packet_unref(pPacket);
        }
        // Packets come in decode order, so key frames shown in another order would be listed out
        // of order; after sorting, keys[i] is the i-th key frame as shown, which the neighbour
        // checks below rely on.
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

// The parameter is a function that makes a recording and returns its path.
class KeyFrameNavigatorTest : public ::testing::TestWithParam<std::string (*)()> {};

TEST_P(KeyFrameNavigatorTest, AnswersAreTheKeyFramesOfTheFile) {
    Opened opened(GetParam()());
    const std::vector<int64_t> keys = opened.KeyTimes();
    // At least three key frames, so that the first, a middle one and the last all have their
    // Before and After cases checked.
    ASSERT_GE(keys.size(), 3u);
    for (size_t i = 0; i < keys.size(); ++i) {
        KeyFrame key;
        ASSERT_EQ(Answer::Found, opened.navigator.Find(keys[i], Question::AtOrAfter, &key)) << i;
        EXPECT_EQ(keys[i], key.nTime) << "at " << i;
        EXPECT_EQ(Answer::Found, opened.navigator.Find(keys[i] - 1, Question::AtOrAfter, &key));
        EXPECT_EQ(keys[i], key.nTime) << "just before " << i;
        // After is strict: from a key frame's own time it gives the next one, and from the last
        // one it gives None.
        const Answer after = opened.navigator.Find(keys[i], Question::After, &key);
        if (i + 1 < keys.size()) {
            ASSERT_EQ(Answer::Found, after) << i;
            EXPECT_EQ(keys[i + 1], key.nTime) << "after " << i;
        } else {
            EXPECT_EQ(Answer::None, after) << "after the last";
        }
        const Answer before = opened.navigator.Find(keys[i], Question::Before, &key);
        if (i > 0) {
            ASSERT_EQ(Answer::Found, before) << i;
            EXPECT_EQ(keys[i - 1], key.nTime) << "before " << i;
        } else {
            EXPECT_EQ(Answer::None, before) << "before the first";
        }
    }
}

// Questions the map has answered once cost no further reading.
TEST_P(KeyFrameNavigatorTest, LearnedAnswersCostNoReading) {
    Opened opened(GetParam()());
    const std::vector<int64_t> keys = opened.KeyTimes();
    ASSERT_GE(keys.size(), 3u);
    KeyFrame key;
    ASSERT_EQ(Answer::Found, opened.navigator.Find(keys[1], Question::After, &key));
    // The demuxer's moves are counted once the first answer is learned; asking the same question
    // again must leave the count unchanged.
    const uint64_t nMoves = opened.demuxer.Counts().Moves();
    ASSERT_EQ(Answer::Found, opened.navigator.Find(keys[1], Question::After, &key));
    EXPECT_EQ(keys[2], key.nTime);
    EXPECT_EQ(nMoves, opened.demuxer.Counts().Moves());
}

// A position noted after a packet read is where reading goes on after a
// search, and a key frame positioned at is the next video packet read.
TEST_P(KeyFrameNavigatorTest, RestoresThePositionNotedAndPositionsAtKeyFrames) {
    Opened opened(GetParam()());
    const std::vector<int64_t> keys = opened.KeyTimes();
    ASSERT_TRUE(opened.demuxer.Rewind());
    AVPacket* pPacket = opened.demuxer.Packet();
    for (int n = 0; n < 5; ++n) {
        ASSERT_GE(opened.demuxer.ReadPacket(pPacket), 0);
        opened.navigator.NoteRead(pPacket);
        av_packet_unref(pPacket);
    }
    // The position is taken after the fifth packet; the sixth packet's stream and dts are what
    // reading must come back to after Restore.
    const CKeyFrameNavigator::ReadPosition noted = opened.navigator.Position();
    ASSERT_GE(opened.demuxer.ReadPacket(pPacket), 0);
    const int nStream = pPacket->stream_index;
    const int64_t nDts = pPacket->dts;
    av_packet_unref(pPacket);

    KeyFrame last;
    // Searching for the last key frame moves the demuxer far from the noted position, so that
    // Restore has something to undo.
    ASSERT_EQ(Answer::Found, opened.navigator.Find(keys.back(), Question::AtOrAfter, &last));
    opened.navigator.Restore(noted);
    ASSERT_GE(opened.demuxer.ReadPacket(pPacket), 0);
    EXPECT_EQ(nStream, pPacket->stream_index);
    EXPECT_EQ(nDts, pPacket->dts);
    av_packet_unref(pPacket);

    ASSERT_TRUE(opened.navigator.PositionAt(last));
    // It stays -1 if no video packet follows, so the check below fails rather than passing by
    // chance.
    int64_t nKeyTime = -1;
    while (opened.demuxer.ReadPacket(pPacket) >= 0) {
        const bool bVideo = pPacket->stream_index == opened.demuxer.VideoIndex();
        if (bVideo) nKeyTime = opened.FrameTime(pPacket->pts);
        av_packet_unref(pPacket);
        // Audio packets before the first video packet are skipped; the loop ends at the first
        // video packet.
        if (bVideo) break;
    }
    EXPECT_EQ(last.nTime, nKeyTime);
}

INSTANTIATE_TEST_SUITE_P(Containers, KeyFrameNavigatorTest, ::testing::Values(&SteppingFlv, &SteppingMkv));

}  // namespace
