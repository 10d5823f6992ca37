// Where a stream's clock steps back, its times run on from the last time
// before the step, one interval later; every stream on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "reader/flv/flv_clock_joins.h"

namespace {

constexpr int kVideo = 0;
constexpr int kAudio = 1;

struct Packet {
    int nStream;
    int64_t nTimeMs;
};

// Notes the packets at positions 100, 200, ... and answers each one's time
// with its join.
std::vector<int64_t> Joined(const std::vector<Packet>& packets) {
    CFlvClockJoins joins;
    for (size_t i = 0; i < packets.size(); ++i) {
        joins.NotePacket(packets[i].nStream, static_cast<int64_t>(i + 1) * 100, packets[i].nTimeMs);
    }
    joins.EndPackets();
    std::vector<int64_t> times;
    for (size_t i = 0; i < packets.size(); ++i) {
        times.push_back(packets[i].nTimeMs + joins.OffsetAt(packets[i].nStream, static_cast<int64_t>(i + 1) * 100));
    }
    return times;
}

TEST(FlvClockJoins, TimesRunOnAcrossEveryStepBack) {
    struct Case {
        const char* name;
        std::vector<Packet> packets;
        std::vector<int64_t> joined;
    };
    const Case cases[] = {
        {"in order", {{kVideo, 0}, {kVideo, 40}, {kVideo, 80}}, {0, 40, 80}},
        {"reordered by less than a second", {{kVideo, 1000}, {kVideo, 1400}, {kVideo, 1040}}, {1000, 1400, 1040}},
        {"a jump ahead is time that passed", {{kVideo, 0}, {kVideo, 40}, {kVideo, 70000}}, {0, 40, 70000}},
        {"a reset to zero",
         {{kVideo, 69960}, {kVideo, 70000}, {kVideo, 0}, {kVideo, 40}},
         {69960, 70000, 70040, 70080}},
        {"a step back of 3 s", {{kVideo, 4960}, {kVideo, 5000}, {kVideo, 2040}}, {4960, 5000, 5040}},
        {"a 31-bit wrap",
         {{kVideo, 2147483600}, {kVideo, 2147483640}, {kVideo, 32}, {kVideo, 72}},
         {2147483600, 2147483640, 2147483680, 2147483720}},
        // The first packet alone before the step: the interval after it.
        {"a first key frame stamped ahead", {{kVideo, 70000}, {kVideo, 40}, {kVideo, 80}}, {70000, 70040, 70080}},
        // Each stream on its own clock and with its own interval.
        {"audio on a clock of its own",
         {{kVideo, 0}, {kAudio, 70000}, {kVideo, 40}, {kAudio, 70023}},
         {0, 70000, 40, 70023}},
        {"both streams reset",
         {{kVideo, 3660}, {kAudio, 3670}, {kVideo, 3700}, {kAudio, 3693}, {kVideo, 1300}, {kAudio, 1310}},
         {3660, 3670, 3700, 3693, 3740, 3716}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.joined, Joined(c.packets)) << c.name;
}

TEST(FlvClockJoins, OffsetsHoldFromTheStepOnByPosition) {
    CFlvClockJoins joins;
    EXPECT_FALSE(joins.Any());
    joins.NotePacket(kVideo, 100, 9960);
    joins.NotePacket(kVideo, 200, 10000);
    joins.NotePacket(kVideo, 300, 0);
    joins.EndPackets();
    EXPECT_TRUE(joins.Any());
    EXPECT_EQ(0, joins.OffsetAt(kVideo, 299));
    EXPECT_EQ(10040, joins.OffsetAt(kVideo, 300));
    EXPECT_EQ(10040, joins.OffsetAt(kVideo, 100000));
    EXPECT_EQ(0, joins.OffsetAt(kAudio, 100000));
    joins.Clear();
    EXPECT_FALSE(joins.Any());
    EXPECT_EQ(0, joins.OffsetAt(kVideo, 300));
}

}  // namespace
