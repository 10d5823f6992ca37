// The recording's times from plain numbers: the time domain of a file's
// packets, the start time from its name, and how much of its end tells its
// duration and frame rate.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "reader/recording_times.h"

namespace {

constexpr int kVideo = 0;
constexpr int kAudio = 1;
// 2020-01-01 12:30:05 as a time since 1970, in microseconds.
constexpr uint64_t kStartUs = 1577881805000000ULL;
// FLV times of a recorder that stamps the time since it booted, wrapped past
// 2^32 ms: FFmpeg gives the packets before the wrap negative times.
constexpr int64_t kWrappedFirstUs = -3000000;

CMediaSpan Video(int nPackets, int64_t stepUs, int64_t firstUs = 0) {
    CMediaSpan span;
    for (int i = 0; i < nPackets; ++i) span.AddPacket(kVideo, true, firstUs + i * stepUs, 0);
    return span;
}

// Each row: how a file's first video time settles the time domain, and the
// frame time its packets then get.
TEST(RecordingTimes, FirstVideoTimeSettlesTheTimeDomain) {
    struct Case {
        const char* name;
        uint64_t startTime;
        int64_t firstUs;
        int64_t packetUs;  // a later packet's stream time
        int64_t frameTime;
        bool flv;
        bool hasFirst;
        bool relative;
    };
    const Case cases[] = {
        {"relative times move onto the start", kStartUs, 0, 40000, kStartUs + 40000, true, true, true},
        {"absolute times are kept", kStartUs, kStartUs, kStartUs + 40000, kStartUs + 40000, true, true, false},
        {"a time since 1970 below the start stays absolute", kStartUs, 1500000000000000LL, 1500000000040000LL,
         1500000000040000LL, true, true, false},
        {"without a start time nothing is relative", 0, 0, 40000, 40000, true, true, false},
        {"a wrapped FLV counts from its first time", kStartUs, kWrappedFirstUs, kWrappedFirstUs + 40000,
         kStartUs + 40000, true, true, true},
        {"an FLV a minute before its 32-bit wrap counts from its first time", kStartUs, 4294957296000LL,
         4294957296000LL + 40000, kStartUs + 40000, true, true, true},
        {"an FLV further from the wrap keeps its times", kStartUs, 4294867296000LL, 4294867296000LL + 40000,
         kStartUs + 4294867296000LL + 40000, true, true, true},
        {"other containers have no origin", kStartUs, -40000, 0, kStartUs, false, true, true},
        {"decoder delay before the origin counts as it", kStartUs, kWrappedFirstUs, kWrappedFirstUs - 80000, kStartUs,
         true, true, true},
    };
    for (const Case& c : cases) {
        CRecordingTimes times;
        times.Settle(c.startTime, c.flv, c.hasFirst, c.firstUs);
        EXPECT_EQ(c.relative, times.IsRelative()) << c.name;
        EXPECT_EQ(c.frameTime, times.FrameTimeOf(c.packetUs)) << c.name;
        EXPECT_EQ(static_cast<uint64_t>(c.frameTime), times.VideoFrameTime(c.packetUs)) << c.name;
    }
}

// A seek target is a frame time: its stream time gives that frame time back.
TEST(RecordingTimes, StreamTimeOfAFrameTimeGivesItBack) {
    for (const int64_t firstUs : {int64_t{0}, kWrappedFirstUs, static_cast<int64_t>(kStartUs)}) {
        CRecordingTimes times;
        times.Settle(kStartUs, true, true, firstUs);
        for (const uint64_t frameTime : {kStartUs, kStartUs + 40000, kStartUs + uint64_t{3600000000}}) {
            EXPECT_EQ(static_cast<int64_t>(frameTime), times.FrameTimeOf(times.StreamTimeOf(frameTime)))
                << "first " << firstUs << ", frame time " << frameTime;
        }
    }
}

// A file that gave no first video time decides at its first packet read, and
// keeps that decision for every later packet.
TEST(RecordingTimes, UndecidedDomainIsDecidedByTheFirstPacket) {
    CRecordingTimes times;
    times.Settle(kStartUs, true, false, 0);
    EXPECT_FALSE(times.IsRelative());
    EXPECT_EQ(static_cast<int64_t>(kStartUs + 5), times.FrameTimeOf(5)) << "undecided: below the start is relative";
    EXPECT_EQ(kStartUs + 40000, times.VideoFrameTime(40000));
    EXPECT_TRUE(times.IsRelative());
    EXPECT_EQ(kStartUs + kStartUs, times.VideoFrameTime(static_cast<int64_t>(kStartUs))) << "decided once";

    CRecordingTimes absolute;
    absolute.Settle(kStartUs, true, false, 0);
    EXPECT_EQ(kStartUs, absolute.VideoFrameTime(static_cast<int64_t>(kStartUs)));
    EXPECT_FALSE(absolute.IsRelative());
    EXPECT_EQ(40000u, absolute.VideoFrameTime(40000)) << "decided once";
}

// Damaged files' times stay within bounds.
TEST(RecordingTimes, ExtremeTimesStayWithinBounds) {
    CRecordingTimes times;
    times.Settle(kStartUs, true, true, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(std::numeric_limits<int64_t>::max(), times.FrameTimeOf(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(static_cast<int64_t>(kStartUs), times.FrameTimeOf(std::numeric_limits<int64_t>::min()));
    EXPECT_EQ(std::numeric_limits<int64_t>::min(), times.StreamTimeOf(kStartUs + (uint64_t{1} << 63)));
}

TEST(RecordingTimes, StartTimeFromTheNameOrTheFirstVideoTime) {
    OpenFileInfo named{};
    named.nDuration = 2000;
    EXPECT_TRUE(CRecordingTimes::FindStartTime("/rec/02_1_0_0_2020010112300500.flv", 0, &named));
    EXPECT_EQ(kStartUs, uint64_t{named.nStartTime});
    EXPECT_EQ(kStartUs + 2000000, uint64_t{named.nEndTime});
    EXPECT_EQ(1u, named.bNameParsed);
    EXPECT_EQ(2020, named.stStart.wYear);

    OpenFileInfo absolute{};
    absolute.nDuration = 1000;
    EXPECT_FALSE(CRecordingTimes::FindStartTime("/rec/clip.flv", static_cast<int64_t>(kStartUs), &absolute));
    EXPECT_EQ(kStartUs, uint64_t{absolute.nStartTime});
    EXPECT_EQ(kStartUs + 1000000, uint64_t{absolute.nEndTime});
    EXPECT_EQ(2020, absolute.stStart.wYear);
    EXPECT_EQ(0u, absolute.bNameParsed);

    OpenFileInfo plain{};
    EXPECT_FALSE(CRecordingTimes::FindStartTime("/rec/clip.flv", 40000, &plain));
    EXPECT_EQ(0u, uint64_t{plain.nStartTime}) << "a small first time is no time since 1970";
}

// The packets' own rate wins only where it differs clearly from the stated.
TEST(RecordingTimes, PacketRateOnlyWhereItDiffersClearly) {
    struct Case {
        const char* name;
        int packets;
        int64_t stepUs;
        double stated;
        double expected;
    };
    const Case cases[] = {
        {"agrees with the stated rate", 20, 40000, 25.0, 0.0}, {"clearly off", 20, 40000, 15.0, 25.0},
        {"more than a tenth off", 20, 100000, 12.0, 10.0},     {"within a tenth", 20, 100000, 10.9, 0.0},
        {"none stated", 20, 66667, 0.0, 1000000.0 / 66667},    {"too few packets", 5, 40000, 10.0, 0.0},
    };
    for (const Case& c : cases) {
        CRecordingTimes times;
        times.NotePacketRate(Video(c.packets, c.stepUs), c.stated);
        EXPECT_NEAR(c.expected, times.PacketRate(), 1e-3) << c.name;
    }
    CRecordingTimes times;
    times.NotePacketRate(Video(20, 100000), 25.0);
    times.Reset();
    EXPECT_DOUBLE_EQ(10.0, times.PacketRate()) << "the time domain is not the rate";
    times.ForgetPacketRate();
    EXPECT_DOUBLE_EQ(0.0, times.PacketRate());
}

// Video packets at the intervals of gapsUs, over and over, from firstUs.
CMediaSpan VideoAt(int nPackets, const std::vector<int64_t>& gapsUs, int64_t firstUs) {
    CMediaSpan span;
    int64_t t = firstUs;
    for (int i = 0; i < nPackets; ++i) {
        span.AddPacket(kVideo, true, t, 0);
        t += gapsUs[static_cast<size_t>(i) % gapsUs.size()];
    }
    return span;
}

// The head and the end of a longer recording are samples of it: a piece
// tells the rate with a few packets at even intervals or many uneven ones,
// and one that agrees with the stated rate keeps it.
TEST(RecordingTimes, PacketRateOfTheHeadAndTheEnd) {
    constexpr int64_t kEnd = 3600000000;  // the end's pieces lie an hour in
    struct Case {
        const char* name;
        CMediaSpan head;
        CMediaSpan tail;
        bool whole;
        double stated;
        double expected;
    };
    const Case cases[] = {
        // 25 fps with every third frame dropped at the end: 40 and 80 ms.
        {"dropped frames at the end alone", CMediaSpan(), VideoAt(16, {40000, 80000}, kEnd), false, 25.0, 0.0},
        {"dropped frames at the end, the head at the stated rate", Video(40, 40000), VideoAt(20, {40000, 80000}, kEnd),
         false, 25.0, 0.0},
        {"the same frames as the whole file", CMediaSpan(), VideoAt(16, {40000, 80000}, 0), true, 25.0, 17.045},
        {"many uneven ones at the end", CMediaSpan(), VideoAt(40, {1000, 132000}, kEnd), false, 0.0, 15.427},
        // Every other frame of 30 fps dropped, the metadata kept.
        {"few at the head and the end, even", Video(4, 66667), Video(5, 66667, kEnd), false, 30.0, 15.0},
        {"the head tells it alone", Video(10, 66667), Video(2, 66667, kEnd), false, 30.0, 15.0},
        {"too few in both", Video(3, 66667), Video(4, 66667, kEnd), false, 30.0, 0.0},
        {"the two disagree unevenly", Video(4, 40000), Video(5, 66667, kEnd), false, 30.0, 0.0},
        {"the end at the stated rate", Video(10, 66667), Video(10, 40000, kEnd), false, 25.0, 0.0},
    };
    for (const Case& c : cases) {
        CRecordingTimes times;
        times.NotePacketRate(c.tail, c.head, c.whole, c.stated);
        EXPECT_NEAR(c.expected, times.PacketRate(), 1e-3) << c.name;
    }
}

// How far the end of a file is read: until it shows the last packet of each
// stream played (or confirms the stated duration) and enough video for the
// frame rate, or the window has grown as far as the search goes.
TEST(RecordingTimes, TailTellsAllWhenItShowsStreamsAndRate) {
    CRecordingTimes::TailQuestion flv;
    flv.bFlv = true;
    flv.bFlvStatesRate = true;
    flv.nVideoStream = kVideo;
    flv.nAudioStream = kAudio;
    flv.nFileSize = int64_t{64} << 20;

    CMediaSpan videoOnly = Video(10, 40000);
    EXPECT_FALSE(CRecordingTimes::TailTellsAll(CMediaSpan(), flv, 16384)) << "nothing read";
    EXPECT_FALSE(CRecordingTimes::TailTellsAll(videoOnly, flv, 16384)) << "the audio's end is not there";

    CMediaSpan both = videoOnly;
    both.AddPacket(kAudio, false, 380000, 23000);
    EXPECT_TRUE(CRecordingTimes::TailTellsAll(both, flv, 16384));

    CRecordingTimes::TailQuestion confirmed = flv;
    confirmed.nStatedUs = 400000;
    EXPECT_TRUE(CRecordingTimes::TailTellsAll(videoOnly, confirmed, 16384)) << "the stated duration confirmed";

    CMediaSpan fewVideo = Video(3, 40000);
    fewVideo.AddPacket(kAudio, false, 100000, 23000);
    EXPECT_TRUE(CRecordingTimes::TailTellsAll(fewVideo, flv, 16384)) << "a stated rate needs no packets";
    CRecordingTimes::TailQuestion estimated = flv;
    estimated.bFlvStatesRate = false;
    EXPECT_FALSE(CRecordingTimes::TailTellsAll(fewVideo, estimated, 16384)) << "an estimated one does";
    EXPECT_TRUE(CRecordingTimes::TailTellsAll(fewVideo, estimated, int64_t{1} << 20)) << "as far as it goes";
}

TEST(RecordingTimes, TailWindowsGrowToTheirBound) {
    EXPECT_EQ(16384, CRecordingTimes::FirstTailWindow());
    EXPECT_EQ(65536, CRecordingTimes::NextTailWindow(16384, true));
    EXPECT_EQ(int64_t{8} << 20, CRecordingTimes::NextTailWindow(int64_t{4} << 20, true)) << "an FLV's last";
    EXPECT_EQ(int64_t{16} << 20, CRecordingTimes::NextTailWindow(int64_t{4} << 20, false));
    EXPECT_TRUE(CRecordingTimes::IsLastTailWindow(65536, 60000, false)) << "the whole file";
    EXPECT_TRUE(CRecordingTimes::IsLastTailWindow(int64_t{8} << 20, int64_t{1} << 30, true));
    EXPECT_FALSE(CRecordingTimes::IsLastTailWindow(int64_t{8} << 20, int64_t{1} << 30, false));
    EXPECT_FALSE(CRecordingTimes::TrustsStatedDuration(3000000));
    EXPECT_TRUE(CRecordingTimes::TrustsStatedDuration(3001000));
}

}  // namespace
