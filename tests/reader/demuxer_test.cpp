// The demuxer part: the same recording from a file and from memory, counted
// reads and seeks, and seeks told to the decoders unless they are quiet.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "reader/demuxer.h"
#include "reader/input/memory_source.h"
#include "reader_test_support.h"

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

using PacketKey = std::tuple<int, int64_t, int64_t, int, int>;  // stream, pts, dts, size, flags

std::vector<PacketKey> AllPackets(CDemuxer* pDemuxer) {
    std::vector<PacketKey> packets;
    AVPacket* pPacket = pDemuxer->Packet();
    while (pDemuxer->ReadPacket(pPacket) >= 0) {
        packets.emplace_back(pPacket->stream_index, pPacket->pts, pPacket->dts, pPacket->size, pPacket->flags);
        av_packet_unref(pPacket);
    }
    return packets;
}

TEST(MemorySource, ReadsByPositionWithinItsBytes) {
    CMemorySource source({1, 2, 3, 4, 5});
    uint8_t bytes[8] = {};
    EXPECT_EQ(5, source.Size());
    EXPECT_EQ(3, source.ReadAt(2, bytes, sizeof bytes));
    EXPECT_EQ(3, bytes[0]);
    EXPECT_EQ(5, bytes[2]);
    EXPECT_EQ(0, source.ReadAt(5, bytes, sizeof bytes)) << "the end";
    EXPECT_EQ(0, source.ReadAt(1000, bytes, sizeof bytes));
    EXPECT_EQ(-1, source.ReadAt(-1, bytes, 1));
    EXPECT_EQ(-1, source.ReadAt(0, nullptr, 1));
    EXPECT_FALSE(source.Identity().has_value());
}

// Every recording kind that the demuxer adapts (H.264 with audio, codec-12
// H.265 is covered by its own tests, MPEG-4 part 2 opened again with the codec
// forced, Matroska) gives the same streams and packets from memory.
TEST(Demuxer, MemoryGivesWhatTheFileGives) {
    QuietFfmpeg();
    for (const std::string& path : {NamedH264Aac(), Mpeg4Flv(), SteppingMkv()}) {
        ASSERT_FALSE(path.empty());
        CDemuxer fromFile;
        ASSERT_TRUE(fromFile.Open(path, CDemuxer::Analysis::Full)) << path;
        CDemuxer fromMemory;
        ASSERT_TRUE(fromMemory.Open(std::make_unique<CMemorySource>(FileBytes(path)), path, CDemuxer::Analysis::Full))
            << path;
        EXPECT_EQ(fromFile.VideoIndex(), fromMemory.VideoIndex()) << path;
        EXPECT_EQ(fromFile.AudioIndex(), fromMemory.AudioIndex()) << path;
        EXPECT_EQ(fromFile.VideoStream()->codecpar->codec_id, fromMemory.VideoStream()->codecpar->codec_id) << path;
        EXPECT_TRUE(fromFile.Input().Identity().has_value());
        EXPECT_FALSE(fromMemory.Input().Identity().has_value());
        const std::vector<PacketKey> packets = AllPackets(&fromFile);
        EXPECT_GE(packets.size(), 10u) << path;
        EXPECT_EQ(packets, AllPackets(&fromMemory)) << path;
    }
}

TEST(Demuxer, RefusesBytesThatAreNoRecording) {
    QuietFfmpeg();
    CDemuxer demuxer;
    std::vector<uint8_t> noise(100000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
    EXPECT_FALSE(demuxer.Open(std::make_unique<CMemorySource>(noise), "noise.flv", CDemuxer::Analysis::Full));
    EXPECT_FALSE(
        demuxer.Open(std::make_unique<CMemorySource>(std::vector<uint8_t>()), "empty.flv", CDemuxer::Analysis::Full));
    EXPECT_EQ(nullptr, demuxer.Packet()) << "nothing is read through a failed opening";
}

// Reads and seeks are counted; a seek is told to the listener unless quiet.
TEST(Demuxer, CountsMovesAndTellsSeeksUnlessQuiet) {
    QuietFfmpeg();
    CDemuxer demuxer;
    int nTold = 0;
    demuxer.SetSeekListener([&nTold] { ++nTold; });
    ASSERT_TRUE(demuxer.Open(NamedH264Aac(), CDemuxer::Analysis::Full));
    const uint64_t nSeeks = demuxer.Counts().nSeeks;
    const uint64_t nReads = demuxer.Counts().nPacketsRead;
    const int nToldAtOpen = nTold;
    ASSERT_GE(demuxer.ReadPacket(demuxer.Packet()), 0);
    av_packet_unref(demuxer.Packet());
    EXPECT_EQ(nReads + 1, demuxer.Counts().nPacketsRead);
    EXPECT_TRUE(demuxer.Rewind());
    EXPECT_EQ(nSeeks + 1, demuxer.Counts().nSeeks);
    EXPECT_EQ(nToldAtOpen + 1, nTold);
    {
        const CDemuxer::QuietSeeks quiet(&demuxer);
        EXPECT_TRUE(demuxer.Rewind());
    }
    EXPECT_EQ(nSeeks + 2, demuxer.Counts().nSeeks) << "a quiet seek is counted";
    EXPECT_EQ(nToldAtOpen + 1, nTold) << "but not told";
    EXPECT_EQ(nSeeks + 2 + nReads + 1, demuxer.Counts().Moves());
}

}  // namespace

namespace {

PacketKey KeyOf(const AVPacket* pPacket) {
    return {pPacket->stream_index, pPacket->pts, pPacket->dts, pPacket->size, pPacket->flags};
}

}  // namespace

// A packet kept after a byte seek to it comes again from a byte seek back
// (the same bytes in memory, not read again) only when nothing was read or
// sought between; otherwise the seek is made. Either way the seek and the
// read give that packet and the next read the one after it.
TEST(Demuxer, GivesAKeptPacketAgainOnlyRightAfterIt) {
    struct Case {
        const char* what;
        bool bKeep;
        bool bReadBetween;
        bool bSeekBetween;
        bool bRepeated;
    };
    const Case cases[] = {
        {"kept, sought back at once", true, false, false, true},
        {"not kept", false, false, false, false},
        {"kept, a packet read between", true, true, false, false},
        {"kept, sought elsewhere between", true, false, true, false},
    };
    QuietFfmpeg();
    for (const Case& c : cases) {
        CDemuxer demuxer;
        ASSERT_TRUE(demuxer.Open(NamedH264Aac(), CDemuxer::Analysis::Full)) << c.what;
        AVPacket* pPacket = demuxer.Packet();
        // The fifth packet of the file and the one after it.
        int64_t nPos = -1;
        PacketKey next;
        for (int n = 0; n < 6; ++n) {
            ASSERT_GE(demuxer.ReadPacket(pPacket), 0) << c.what;
            if (n == 4) nPos = pPacket->pos;
            if (n == 5) next = KeyOf(pPacket);
            av_packet_unref(pPacket);
        }
        ASSERT_GT(nPos, 0) << c.what;
        const int nVideo = demuxer.VideoIndex();
        ASSERT_GE(demuxer.Seek(nVideo, nPos, AVSEEK_FLAG_BYTE), 0) << c.what;
        ASSERT_GE(demuxer.ReadPacket(pPacket), 0) << c.what;
        const PacketPtr first(av_packet_clone(pPacket));
        ASSERT_NE(nullptr, first) << c.what;
        if (c.bKeep) demuxer.Repeat().Keep(pPacket);
        av_packet_unref(pPacket);
        if (c.bReadBetween) {
            ASSERT_GE(demuxer.ReadPacket(pPacket), 0) << c.what;
            av_packet_unref(pPacket);
        }
        if (c.bSeekBetween) {
            ASSERT_TRUE(demuxer.Rewind()) << c.what;
        }
        const uint64_t nSeeks = demuxer.Counts().nSeeks;
        const uint64_t nReads = demuxer.Counts().nPacketsRead;
        ASSERT_GE(demuxer.Seek(nVideo, nPos, AVSEEK_FLAG_BYTE), 0) << c.what;
        ASSERT_GE(demuxer.ReadPacket(pPacket), 0) << c.what;
        EXPECT_EQ(KeyOf(first.get()), KeyOf(pPacket)) << c.what;
        EXPECT_EQ(nPos, pPacket->pos) << c.what;
        EXPECT_EQ(c.bRepeated, pPacket->data == first->data) << c.what;
        EXPECT_EQ(nSeeks + 1, demuxer.Counts().nSeeks) << c.what << ": a repeat counts as a seek and a read";
        EXPECT_EQ(nReads + 1, demuxer.Counts().nPacketsRead) << c.what;
        av_packet_unref(pPacket);
        ASSERT_GE(demuxer.ReadPacket(pPacket), 0) << c.what;
        EXPECT_EQ(next, KeyOf(pPacket)) << c.what;
        av_packet_unref(pPacket);
    }
}
