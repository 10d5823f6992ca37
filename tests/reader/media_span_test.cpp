// The span of a recording's packets and the duration reported for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "reader/media_span.h"

namespace {

constexpr int kVideo = 0;
constexpr int kAudio = 1;

// Video at 25 fps from firstUs until endUs (both on the 40 ms grid), each
// packet of unknown duration (FLV): the last one lasts as long as the gap
// before it.
CMediaSpan Packets(int64_t firstUs, int64_t endUs) {
    CMediaSpan span;
    for (int64_t t = firstUs; t + 40000 <= endUs; t += 40000) span.AddPacket(kVideo, true, t, 0);
    return span;
}

TEST(MediaSpan, RunsFromTheEarliestStartToTheLatestEnd) {
    CMediaSpan span;
    span.AddPacket(kAudio, false, 100000, 23220);  // audio first, with its own duration
    span.AddPacket(kVideo, true, 200000, 0);
    span.AddPacket(kVideo, true, 280000, 0);  // B-frames: out of order
    span.AddPacket(kVideo, true, 240000, 0);
    span.AddPacket(kAudio, false, 300000, 23220);
    EXPECT_EQ(100000, span.FirstUs());
    EXPECT_EQ(323220, span.EndUs());  // the audio ends last
    EXPECT_EQ(223220, span.SpanUs());
    span.AddPacket(kVideo, true, 320000, 0);
    EXPECT_EQ(360000, span.EndUs());  // the video's last packet lasts its 40 ms gap
    span.NoteStart(0);
    EXPECT_EQ(360000, span.SpanUs());
}

TEST(MediaSpan, VideoRateFromFramesOverIntervals) {
    CMediaSpan span;
    for (int i = 0; i < 9; ++i) span.AddPacket(kVideo, true, i * 80000, 0);
    EXPECT_DOUBLE_EQ(12.5, span.VideoRate(8));  // 8 intervals of 80 ms, not 9 frames
    EXPECT_TRUE(span.VideoIsEven());
    EXPECT_DOUBLE_EQ(0.0, span.VideoRate(10));
    CMediaSpan jittered;
    for (int i = 0; i < 10; ++i) jittered.AddPacket(kVideo, true, (i / 2) * 133000 + (i % 2) * 1000, 0);
    EXPECT_FALSE(jittered.VideoIsEven());
}

// A piece of a file with B-frames begins after frames that its first
// frames refer to: their presentation times leave holes there, their decode
// times do not.
TEST(MediaSpan, VideoRateFromDecodeTimes) {
    CMediaSpan span;
    // Presentation order 2 0 1 5 3 4 ..., decode times on the 40 ms grid;
    // the window begins with the frames presented at 0 and 1.
    const int64_t order[] = {0, 1, 5, 3, 4, 8, 6, 7, 11, 9, 10};
    for (size_t i = 0; i < sizeof order / sizeof order[0]; ++i) {
        span.AddPacket(kVideo, true, order[i] * 40000, 0, static_cast<int64_t>(i) * 40000);
    }
    EXPECT_DOUBLE_EQ(25.0, span.VideoRate(8));
    EXPECT_TRUE(span.VideoIsEven());
    EXPECT_EQ(400000, span.VideoSpanUs());
}

// A damaged file's times may be anything FFmpeg's arithmetic gives: the span
// of the most extreme ones is the largest duration, never an overflow.
TEST(MediaSpan, ExtremeTimesOfDamagedFiles) {
    CMediaSpan span;
    span.AddPacket(kVideo, true, std::numeric_limits<int64_t>::min(), 0);
    span.AddPacket(kVideo, true, std::numeric_limits<int64_t>::max(), 0);
    span.AddPacket(kAudio, false, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max());
    span.NoteStart(std::numeric_limits<int64_t>::min());
    EXPECT_GT(span.SpanUs(), 0);
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), ReportedDurationMs(0, span));
    EXPECT_GT(span.VideoRate(2), 0.0);
    EXPECT_TRUE(span.VideoIsEven());
}

// Audio whose times lie more than a minute from the video's runs on a clock
// of its own: the span is the video's. Audio a few seconds before the video
// is the same clock, and counts.
TEST(MediaSpan, AStreamOnAClockOfItsOwnDoesNotCount) {
    struct Case {
        const char* name;
        int64_t audioFromUs;
        int64_t spanUs;
    };
    const Case cases[] = {
        {"audio 70 s ahead", 70000000, 4000000},
        {"audio 70 s behind", -70000000, 4000000},
        {"audio 3 s before the video", -3000000, 7000000},
    };
    for (const Case& c : cases) {
        CMediaSpan span = Packets(0, 4000000);
        for (int64_t t = 0; t < 4000000; t += 50000) span.AddPacket(kAudio, false, c.audioFromUs + t, 50000);
        span.NoteStart(0);
        EXPECT_EQ(c.spanUs, span.SpanUs()) << c.name;
    }
}

// A stream whose time falls back by a second or more from the packet before
// it, or packets that all end before the start noted, show a step of the
// clock; frames reordered by less do not.
TEST(MediaSpan, StepsOfTheClock) {
    struct Case {
        const char* name;
        std::vector<int64_t> videoUs;
        int64_t noteStartUs;  // -1: none
        bool bSteps;
    };
    const Case cases[] = {
        {"in order", {0, 40000, 80000}, 0, false},
        {"B-frames", {0, 120000, 40000, 80000, 240000}, 0, false},
        {"a second back", {5000000, 5040000, 4000000}, 0, true},
        {"a restart at zero", {70000000, 70040000, 0, 40000}, 0, true},
        {"all before the start noted", {4000000, 4040000}, 70000000, true},
        {"nothing noted", {4000000, 4040000}, -1, false},
    };
    for (const Case& c : cases) {
        CMediaSpan span;
        for (const int64_t t : c.videoUs) span.AddPacket(kVideo, true, t, 0);
        if (c.noteStartUs >= 0) span.NoteStart(c.noteStartUs);
        EXPECT_EQ(c.bSteps, span.StepsBack()) << c.name;
    }
}

struct DurationCase {
    const char* name;
    int64_t statedUs;  // 0: none
    int64_t firstUs;
    int64_t endUs;
    int32_t expectedMs;
};

class ReportedDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(ReportedDuration, StatedWhereThePacketsAgreeElseTheSpan) {
    const DurationCase& c = GetParam();
    EXPECT_EQ(c.expectedMs, ReportedDurationMs(c.statedUs, Packets(c.firstUs, c.endUs)));
}

INSTANTIATE_TEST_SUITE_P(Files, ReportedDuration,
                         ::testing::Values(
                             // A healthy file: what its container states (ffprobe shows the same).
                             DurationCase{"Healthy", 4064000, 0, 4080000, 4064},
                             DurationCase{"StatedShortOfTheLastPacket", 59960000, 0, 60000000, 59960},
                             // Metadata that counts from zero while the video starts late.
                             DurationCase{"CountedFromZero", 27560000, 480000, 27560000, 27560},
                             DurationCase{"StatedOneFramePastTheEnd", 2000000, 0, 1960000, 2000},
                             // Cut files: the metadata says what the writer meant to write.
                             DurationCase{"CutFile", 46942000, 0, 1880000, 1880},
                             DurationCase{"CutNearTheEnd", 20000000, 0, 19800000, 19800},
                             // A live capture stamped from the server's start.
                             DurationCase{"LiveCapture", 5616232000, 5606480000, 5616280000, 9800},
                             // Short files: a tenth of their span, not a second.
                             DurationCase{"ShortAgrees", 1920000, 0, 2000000, 1920},
                             DurationCase{"ShortDisagrees", 1200000, 0, 2000000, 2000},
                             DurationCase{"NoneStated", 0, 0, 2440000, 2440}),
                         [](const ::testing::TestParamInfo<DurationCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ReportedDuration, NothingWithoutPackets) { EXPECT_EQ(0, ReportedDurationMs(5000000, CMediaSpan())); }

}  // namespace
