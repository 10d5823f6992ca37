// The stream adapters, each alone, from packets made here: no file, no
// FFmpeg demuxer. A packet's position stands for its tag's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "reader/flv/flv_clock_adapter.h"
#include "reader/flv/flv_enhanced_adapter.h"
#include "reader/flv/flv_format.h"
#include "reader/flv/flv_hevc_adapter.h"
#include "reader/flv/flv_hevc_packet.h"
#include "reader/flv/flv_mpeg4_adapter.h"
#include "reader/flv/video_config_tracker.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stream indexes the fake opening gives its video and audio; packets go to a stream by matching
// these values in stream_index.
constexpr int kVideo = 0;
constexpr int kAudio = 1;

// Appends the low nBytes bytes of value, most significant first; PutBigEndian(out, 8, 2) appends
// 0x00 0x08.
void PutBigEndian(Bytes* out, uint32_t value, int nBytes) {
    for (int i = nBytes - 1; i >= 0; --i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A NAL unit whose two-byte header holds the type shifted left by one, then payloadSize bytes
// counting up from 0x40; Nal(1, 6) is 8 bytes: 0x02 0x01 0x40 to 0x45.
Bytes Nal(uint8_t type, size_t payloadSize = 3) {
    Bytes nal{static_cast<uint8_t>(type << 1), 0x01};
    for (size_t i = 0; i < payloadSize; ++i) nal.push_back(static_cast<uint8_t>(0x40 + i));
    return nal;
}

// An HEVC configuration record with one VPS, SPS and PPS and the given NAL
// length size.
Bytes HevcRecord(int nLengthSize = 4, uint8_t nSpsByte = 0x40) {
    Bytes record(23, 0);
    record[0] = 1;
    record[1] = 0x01;
    record[12] = 60;
    record[13] = 0xF0;
    record[15] = 0xFC;
    record[16] = 0xFD;
    record[17] = 0xF8;
    record[18] = 0xF8;
    // The low bits take the length size minus one, so 4 gives 0x0F and 2 gives 0x0D; byte 22
    // counts the arrays that follow, one per NAL type in the loop.
    record[21] = static_cast<uint8_t>(0x0C | (nLengthSize - 1));
    record[22] = 3;
    // Each array is written as its type with the top bit set, a 16-bit count of one and the unit's
    // 16-bit size, then the unit itself; nSpsByte replaces the SPS unit's last byte, so two
    // records can differ in that byte alone.
    for (const uint8_t type : {32, 33, 34}) {
        Bytes nal = Nal(type);
        if (type == 33) nal.back() = nSpsByte;
        record.push_back(static_cast<uint8_t>(0x80 | type));
        PutBigEndian(&record, 1, 2);
        PutBigEndian(&record, static_cast<uint32_t>(nal.size()), 2);
        record.insert(record.end(), nal.begin(), nal.end());
    }
    return record;
}

// One type-1 unit preceded by its size in nLengthSize bytes: Units(4) is 00 00 00 08 then the 8
// unit bytes, and Units(2) is 00 08 then the same 8 bytes.
Bytes Units(int nLengthSize = 4) {
    const Bytes nal = Nal(1, 6);
    Bytes units;
    PutBigEndian(&units, static_cast<uint32_t>(nal.size()), nLengthSize);
    units.insert(units.end(), nal.begin(), nal.end());
    return units;
}

// A codec-12 body after its frame-type byte: packet type, 24-bit offset.
Bytes HevcBody(uint8_t nType, int32_t nOffsetMs, const Bytes& payload) {
    Bytes body{nType};
    // Only the low 24 bits of the offset are kept, so -40 is written as FF FF D8; the
    // negative-offset case expects the adapter to read this back as -40.
    PutBigEndian(&body, static_cast<uint32_t>(nOffsetMs) & 0xFFFFFF, 3);
    body.insert(body.end(), payload.begin(), payload.end());
    return body;
}

// A packet owning a copy of the bytes, as FFmpeg hands it on.
struct OwnedPacket {
    PacketPtr packet{av_packet_alloc()};

    // If av_new_packet fails, the packet is left without stream, position or times. pts and dts
    // start out equal, so each case can check the offset the adapter applied by looking at pts
    // alone.
    OwnedPacket(int nStream, int64_t nPos, int64_t nTime, const Bytes& data = {}) {
        if (av_new_packet(packet.get(), static_cast<int>(data.size())) < 0) return;
        if (!data.empty()) std::memcpy(packet->data, data.data(), data.size());
        packet->stream_index = nStream;
        packet->pos = nPos;
        packet->pts = nTime;
        packet->dts = nTime;
    }
    AVPacket* get() const { return packet.get(); }
    // Copies the payload as it stands after adapting, so a stripped header shows up as a shorter
    // vector.
    Bytes Data() const { return Bytes(packet->data, packet->data + packet->size); }
};

// The streams of an opening, with FFmpeg's packets served from a list; the
// rewinds are counted.
struct FakeStreams {
    // Opening hands out raw pointers to these parameters, so they must outlive every opening made
    // from this object.
    CodecParametersPtr video{avcodec_parameters_alloc()};
    CodecParametersPtr audio{avcodec_parameters_alloc()};
    // Not owned: each test keeps its OwnedPackets alive for its whole body, which readPacket
    // relies on when it references them.
    std::deque<OwnedPacket*> packets;
    // File bytes by absolute position.
    std::map<int64_t, uint8_t> fileBytes;
    int nRewinds = 0;

    // The callbacks capture this, so the FakeStreams must outlive the returned opening and
    // anything opened from it.
    FlvOpening Opening(bool bWithAudio = false) {
        FlvOpening opening;
        video->codec_type = AVMEDIA_TYPE_VIDEO;
        audio->codec_type = AVMEDIA_TYPE_AUDIO;
        opening.video = FlvStream{kVideo, video.get(), kFlvMilliseconds};
        if (bWithAudio) opening.audio = FlvStream{kAudio, audio.get(), kFlvMilliseconds};
        opening.bFlv = true;
        // Serves the queue in order. The caller gets a new reference to the front packet, which is
        // then dropped from the queue; an empty queue reads as end of file.
        opening.readPacket = [this](AVPacket* pPacket) {
            if (packets.empty()) return AVERROR_EOF;
            const int nResult = av_packet_ref(pPacket, packets.front()->get());
            packets.pop_front();
            return nResult;
        };
        // Every rewind succeeds and is counted, so a test can tell whether an adapter read packets
        // again from the start.
        opening.rewind = [this] { return ++nRewinds > 0; };
        // A read of more than one byte, or at a position not listed in fileBytes, returns zero
        // bytes.
        opening.readFile = [this](int64_t nPosition, uint8_t* pBytes, size_t nBytes) -> size_t {
            const auto it = fileBytes.find(nPosition);
            if (it == fileBytes.end() || nBytes != 1) return 0;
            *pBytes = it->second;
            return 1;
        };
        return opening;
    }
};

// A file reader that never yields a byte, for trackers in tests that give them no file bytes.
FlvByteReader NoFile() {
    return [](int64_t, uint8_t*, size_t) { return size_t{0}; };
}

// Open reads past the audio packet at position 13 to the header at 40, then rewinds once so that
// both packets are served again.
TEST(FlvHevcAdapter, OpensOnTheFirstHeaderAndAdaptsEachPacketAlone) {
    FakeStreams streams;
    streams.video->codec_tag = FLV_CODECID_HEVC;
    const Bytes record = HevcRecord();
    OwnedPacket audio(kAudio, 13, 0, Bytes{1, 2});
    OwnedPacket header(kVideo, 40, 0, HevcBody(0, 0, record));
    streams.packets = {&audio, &header};
    FlvOpening opening = streams.Opening();
    CVideoConfigTracker configs(NoFile());
    CFlvHevcAdapter adapter(&configs);
    ASSERT_TRUE(adapter.Open(&opening));
    ASSERT_TRUE(configs.Open(&opening));
    EXPECT_TRUE(adapter.Adapts());
    EXPECT_TRUE(opening.bHevcTags);
    EXPECT_EQ(1, streams.nRewinds) << "the packets read to find the header are read again";
    EXPECT_EQ(AV_CODEC_ID_HEVC, streams.video->codec_id);
    EXPECT_EQ(record, Bytes(streams.video->extradata, streams.video->extradata + streams.video->extradata_size));

    // bKept is what Adapt returns; for a dropped packet, the other fields are not checked.
    struct Case {
        const char* what;
        int nStream;
        Bytes body;
        bool bKept;
        bool bCorrupt;
        Bytes payload;  // of a packet kept whole, its body
        int64_t nPts;
    };
    const Bytes units = Units();
    const Case cases[] = {
        {"coded units at their presentation time", kVideo, HevcBody(1, 80, units), true, false, units, 1080},
        {"a negative offset", kVideo, HevcBody(1, -40, units), true, false, units, 960},
        {"a sequence header carries no picture", kVideo, HevcBody(0, 0, record), false, false, {}, 1000},
        {"an end of sequence carries no picture", kVideo, HevcBody(2, 0, {}), false, false, {}, 1000},
        {"a body shorter than its header", kVideo, Bytes{1, 0}, true, true, Bytes{1, 0}, 1000},
        {"units that overrun the packet", kVideo, HevcBody(1, 0, Bytes{0, 0, 0, 9, 2}), true, true,
         Bytes{0, 0, 0, 9, 2}, 1000},
        {"audio is left alone", kAudio, Bytes{7, 7}, true, false, Bytes{7, 7}, 1000},
    };
    // Each case gets a fresh packet at position 4000 and time 1000, so an offset of 80 gives pts
    // 1080 and -40 gives 960. A packet that cannot be parsed is kept with its time and flagged
    // corrupt rather than dropped: the 2-byte body comes back whole, while the overrunning units
    // lose only their 4-byte codec header.
    for (const Case& c : cases) {
        OwnedPacket packet(c.nStream, 4000, 1000, c.body);
        EXPECT_EQ(c.bKept, adapter.Adapt(packet.get())) << c.what;
        if (!c.bKept) continue;
        EXPECT_EQ(c.bCorrupt, (packet.get()->flags & AV_PKT_FLAG_CORRUPT) != 0) << c.what;
        EXPECT_EQ(c.payload, packet.Data()) << c.what;
        EXPECT_EQ(c.nPts, packet.get()->pts) << c.what;
    }
}

TEST(FlvHevcAdapter, TakesTheLengthSizeOfTheHeaderBeforeEachPacket) {
    FakeStreams streams;
    streams.video->codec_tag = FLV_CODECID_HEVC;
    OwnedPacket header(kVideo, 40, 0, HevcBody(0, 0, HevcRecord(4)));
    streams.packets = {&header};
    FlvOpening opening = streams.Opening();
    CVideoConfigTracker configs(NoFile());
    CFlvHevcAdapter adapter(&configs);
    ASSERT_TRUE(adapter.Open(&opening));
    ASSERT_TRUE(configs.Open(&opening));
    // A later header with 2-byte lengths: the units after it have them.
    OwnedPacket later(kVideo, 5000, 1000, HevcBody(0, 0, HevcRecord(2, 0x41)));
    // A sequence header is consumed rather than passed on, even when it changes the configuration.
    EXPECT_FALSE(adapter.Adapt(later.get()));
    // before is adapted after the later header but sits at an earlier position, so its length size
    // must follow its position, not the order of calls. Read with 4-byte lengths, Units(2) would
    // start with the length 0x00080201 and overrun its packet, which the first test shows being
    // flagged corrupt.
    OwnedPacket before(kVideo, 4000, 960, HevcBody(1, 0, Units(4)));
    OwnedPacket after(kVideo, 6000, 1040, HevcBody(1, 0, Units(2)));
    ASSERT_TRUE(adapter.Adapt(before.get()));
    ASSERT_TRUE(adapter.Adapt(after.get()));
    EXPECT_EQ(0, before.get()->flags & AV_PKT_FLAG_CORRUPT);
    EXPECT_EQ(0, after.get()->flags & AV_PKT_FLAG_CORRUPT);
}

TEST(FlvHevcAdapter, LeavesOtherStreamsAndContainersAlone) {
    struct Case {
        const char* what;
        bool bFlv;
        AVCodecID nCodec;
        uint32_t nTag;
    };
    // Each case lacks one condition for adapting: codec tag 12 (H.264 has 7), an FLV container, or
    // a codec FFmpeg did not know.
    const Case cases[] = {
        {"H.264 in FLV", true, AV_CODEC_ID_H264, 7},
        {"codec tag 12 outside FLV", false, AV_CODEC_ID_NONE, FLV_CODECID_HEVC},
        {"a codec FFmpeg knew", true, AV_CODEC_ID_HEVC, FLV_CODECID_HEVC},
    };
    // Open still succeeds in each case but changes nothing: no rewind, and the codec id stays as
    // set.
    for (const Case& c : cases) {
        FakeStreams streams;
        streams.video->codec_id = c.nCodec;
        streams.video->codec_tag = c.nTag;
        FlvOpening opening = streams.Opening();
        opening.bFlv = c.bFlv;
        CVideoConfigTracker configs(NoFile());
        CFlvHevcAdapter adapter(&configs);
        EXPECT_TRUE(adapter.Open(&opening)) << c.what;
        EXPECT_FALSE(adapter.Adapts()) << c.what;
        EXPECT_EQ(0, streams.nRewinds) << c.what;
        EXPECT_EQ(c.nCodec, streams.video->codec_id) << c.what;
    }
}

// An enhanced video body as FFmpeg hands it on (after the first byte): the
// FourCC, for coded frames the 24-bit offset, the payload.
Bytes ExVideoBody(uint8_t nPacketType, const Bytes& payload, int32_t nOffsetMs = 0) {
    // The packet type is not in the body: it sits in the first body byte, which the adapter reads
    // from the file. Only packet type 1 carries the 3-byte offset, cut to 24 bits as in HevcBody.
    Bytes body{'h', 'v', 'c', '1'};
    if (nPacketType == 1) PutBigEndian(&body, static_cast<uint32_t>(nOffsetMs) & 0xFFFFFF, 3);
    body.insert(body.end(), payload.begin(), payload.end());
    return body;
}

TEST(FlvEnhancedAdapter, GivesTheVideoItsOwnCodecAndSplitsItsFrames) {
    FakeStreams streams;
    streams.video->codec_tag = FLV_CODECID_EX_VIDEO;
    const Bytes record = HevcRecord();
    // Positions 13 and 100 are the tags' positions. The first body bytes kFlvTagHeaderSize past
    // them are 0x90 and 0x91, whose low nibbles match the packet types 0 and 1 given to
    // ExVideoBody.
    OwnedPacket start(kVideo, 13, 0, ExVideoBody(0, record));
    OwnedPacket first(kVideo, 100, 0, ExVideoBody(1, Units()));
    streams.packets = {&start, &first};
    // The first body bytes as the file holds them: key frame, packet type.
    streams.fileBytes = {{13 + kFlvTagHeaderSize, 0x90}, {100 + kFlvTagHeaderSize, 0x91}};
    FlvOpening opening = streams.Opening();
    opening.bSawEnhancedTag = true;
    CVideoConfigTracker configs(NoFile());
    CFlvEnhancedAdapter adapter(&configs);
    ASSERT_TRUE(adapter.Open(&opening));
    ASSERT_TRUE(configs.Open(&opening));
    ASSERT_TRUE(adapter.AdaptsVideo());
    EXPECT_EQ(1, streams.nRewinds);
    EXPECT_EQ(AV_CODEC_ID_NONE, streams.video->codec_id) << "FFmpeg's stream stays one of an unknown codec";
    // The adapter's own parameters take the place of the stream's in the opening, so whatever
    // reads opening.video sees HEVC while FFmpeg's stream keeps no codec.
    ASSERT_EQ(adapter.VideoCodec(), opening.video.pCodec);
    EXPECT_EQ(AV_CODEC_ID_HEVC, opening.video.pCodec->codec_id);
    EXPECT_EQ(uint32_t{MakeFourCc('h', 'v', 'c', '1')}, opening.nVideoFourCc);

    const Bytes units = Units();
    struct Case {
        const char* what;
        uint8_t nFirstByte;
        Bytes body;
        bool bKept;
        bool bCorrupt;
        Bytes payload;
        int64_t nPts;
    };
    // Corrupt packets are not compared by payload. The non-enhanced byte 0x17 and the body with
    // one byte where a 3-byte offset belongs are both kept at time 1000.
    const Case cases[] = {
        {"a coded frame at its presentation time", 0x91, ExVideoBody(1, units, 40), true, false, units, 1040},
        {"a sequence start again carries no frame", 0x90, ExVideoBody(0, record), false, false, {}, 1000},
        {"a byte that is not enhanced", 0x17, ExVideoBody(1, units), true, true, {}, 1000},
        {"a frame without its offset", 0x91, Bytes{'h', 'v', 'c', '1', 0}, true, true, {}, 1000},
    };
    for (const Case& c : cases) {
        // Each case rewrites the file byte kFlvTagHeaderSize past position 5000, which is where
        // the adapter looks for the packet type of a packet at that position.
        streams.fileBytes[5000 + kFlvTagHeaderSize] = c.nFirstByte;
        OwnedPacket packet(kVideo, 5000, 1000, c.body);
        EXPECT_EQ(c.bKept, adapter.Adapt(packet.get())) << c.what;
        if (!c.bKept) continue;
        EXPECT_EQ(c.bCorrupt, (packet.get()->flags & AV_PKT_FLAG_CORRUPT) != 0) << c.what;
        if (!c.bCorrupt) {
            EXPECT_EQ(c.payload, packet.Data()) << c.what;
        }
        EXPECT_EQ(c.nPts, packet.get()->pts) << c.what;
    }
}

TEST(FlvEnhancedAdapter, AVideoFourCcThatCannotBeDecodedRefusesTheFile) {
    FakeStreams streams;
    streams.video->codec_tag = FLV_CODECID_EX_VIDEO;
    Bytes body = ExVideoBody(0, {1, 2, 3});
    // Overwrites the four FourCC bytes at the front of the body; Open must then fail instead of
    // adapting.
    std::memcpy(body.data(), "xyz1", 4);
    OwnedPacket start(kVideo, 13, 0, body);
    streams.packets = {&start};
    streams.fileBytes = {{13 + kFlvTagHeaderSize, 0x90}};
    FlvOpening opening = streams.Opening();
    opening.bSawEnhancedTag = true;
    CVideoConfigTracker configs(NoFile());
    CFlvEnhancedAdapter adapter(&configs);
    EXPECT_FALSE(adapter.Open(&opening));
}

TEST(FlvClockAdapter, PacketsAfterAStepRunOnOnceTheFileWasRead) {
    struct Step {
        int nStream;
        int64_t nPos;
        int64_t nTimeMs;
        int64_t nJoinedMs;
    };
    // Both streams drop to near zero, at positions 300 and 350. In the expected joined times, each
    // stream's first packet after the drop lands one of its own last gaps past its last time:
    // video 70000 + 40 = 70040 and audio 69993 + 23 = 70016. Later packets keep their spacing, so
    // video 40 becomes 70080.
    const Step steps[] = {
        {kVideo, 100, 69960, 69960}, {kAudio, 150, 69970, 69970}, {kVideo, 200, 70000, 70000},
        {kAudio, 250, 69993, 69993}, {kVideo, 300, 0, 70040},     {kAudio, 350, 10, 70016},
        {kVideo, 400, 40, 70080},
    };
    FakeStreams streams;
    FlvOpening opening = streams.Opening(true);
    CFlvClockAdapter clock;
    ASSERT_TRUE(clock.Open(&opening));
    // First pass: before EndPackets, Adapt leaves every time as read, while NotePacket records
    // each packet by stream and position.
    for (const Step& s : steps) {
        OwnedPacket packet(s.nStream, s.nPos, s.nTimeMs);
        ASSERT_TRUE(clock.Adapt(packet.get()));
        EXPECT_EQ(s.nTimeMs, packet.get()->pts) << "no join before the file was read: " << s.nPos;
        clock.NotePacket(packet.get());
    }
    ASSERT_TRUE(clock.EndPackets());
    // Second pass over the same streams and positions: both pts and dts now move, using what the
    // first pass noted.
    for (const Step& s : steps) {
        OwnedPacket packet(s.nStream, s.nPos, s.nTimeMs);
        ASSERT_TRUE(clock.Adapt(packet.get()));
        EXPECT_EQ(s.nJoinedMs, packet.get()->pts) << s.nPos;
        EXPECT_EQ(s.nJoinedMs, packet.get()->dts) << s.nPos;
    }
    // Another stream's packets keep their times.
    OwnedPacket other(2, 300, 0);
    // Stream 2 at position 300, where the video packet was moved, keeps its time: the joins belong
    // to the streams whose packets were noted.
    ASSERT_TRUE(clock.Adapt(other.get()));
    EXPECT_EQ(0, other.get()->pts);
    // After Forget, nothing noted is left, so the same video packet at position 300 keeps time 0.
    clock.Forget();
    OwnedPacket after(kVideo, 300, 0);
    ASSERT_TRUE(clock.Adapt(after.get()));
    EXPECT_EQ(0, after.get()->pts);
}

TEST(FlvClockAdapter, OtherContainersKeepTheirTimes) {
    FakeStreams streams;
    FlvOpening opening = streams.Opening();
    opening.bFlv = false;
    CFlvClockAdapter clock;
    ASSERT_TRUE(clock.Open(&opening));
    EXPECT_FALSE(clock.Adapts());
    // A drop from 6000 to 0 is noted, yet with bFlv false EndPackets returns false.
    for (const int64_t nTime : {5000, 6000, 0, 40}) {
        OwnedPacket packet(kVideo, nTime + 1, nTime);
        clock.NotePacket(packet.get());
    }
    EXPECT_FALSE(clock.EndPackets());
}

TEST(FlvMpeg4Adapter, ARefusedTagSwitchesTheStreamBackToTheForcedCodec) {
    struct Case {
        AVCodecID nForced;
        bool bResumes;
        AVCodecID nAfter;
    };
    const Case cases[] = {
        {AV_CODEC_ID_MPEG4, true, AV_CODEC_ID_MPEG4},
        {AV_CODEC_ID_NONE, false, AV_CODEC_ID_H264},
    };
    // Setting codec_id after Open stands for FFmpeg's switch. With MPEG-4 forced, the adapter
    // resumes and restores it; with nothing forced, it declines and H.264 stays.
    for (const Case& c : cases) {
        FakeStreams streams;
        FlvOpening opening = streams.Opening();
        opening.nForcedVideoCodec = c.nForced;
        CFlvMpeg4Adapter adapter;
        ASSERT_TRUE(adapter.Open(&opening));
        // FFmpeg switched the stream to the foreign tag's codec.
        streams.video->codec_id = AV_CODEC_ID_H264;
        EXPECT_EQ(c.bResumes, adapter.ResumeAfterRefusedTag()) << c.nForced;
        EXPECT_EQ(c.nAfter, streams.video->codec_id) << c.nForced;
    }
}

// An AVC record with one SPS and one PPS.
Bytes AvcRecord(uint8_t nSpsByte) {
    // Only nSpsByte varies, so AvcRecord(0x1E) and AvcRecord(0x28) differ in a single byte.
    return Bytes{1, 0x64, 0, 0x1E, 0xFF, 0xE1, 0, 4, 0x67, 0x64, 0, nSpsByte, 1, 0, 2, 0x68, 0xEE};
}

TEST(VideoConfigTracker, ANewConfigurationHoldsFromItsPacketOn) {
    FakeStreams streams;
    streams.video->codec_id = AV_CODEC_ID_H264;
    const Bytes first = AvcRecord(0x1E);
    // Extradata is allocated with av_mallocz and padded by AV_INPUT_BUFFER_PADDING_SIZE, as FFmpeg
    // requires of extradata.
    streams.video->extradata = static_cast<uint8_t*>(av_mallocz(first.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(streams.video->extradata, first.data(), first.size());
    streams.video->extradata_size = static_cast<int>(first.size());
    FlvOpening opening = streams.Opening();
    opening.bFlv = false;  // a container that hands new configurations on where they are
    CVideoConfigTracker tracker(NoFile());
    ASSERT_TRUE(tracker.Open(&opening));
    ASSERT_TRUE(tracker.Adapts());
    const Bytes second = AvcRecord(0x28);
    // The second record travels as AV_PKT_DATA_NEW_EXTRADATA side data on the packet at position
    // 5000.
    OwnedPacket change(kVideo, 5000, 1000, Bytes{0, 0, 0, 1, 0x65});
    auto* pSide = av_packet_new_side_data(change.get(), AV_PKT_DATA_NEW_EXTRADATA, second.size());
    ASSERT_NE(nullptr, pSide);
    std::memcpy(pSide, second.data(), second.size());
    // NoteRead gets the position of the packet that carries the change before Adapt sees that
    // packet.
    tracker.NoteRead(5000);
    EXPECT_TRUE(tracker.Adapt(change.get()));
    // Positions 4000 and 6000 lie on either side of 5000: the first record holds before the
    // change, the second from the change on.
    OwnedPacket before(kVideo, 4000, 960);
    OwnedPacket after(kVideo, 6000, 1040);
    ASSERT_NE(nullptr, tracker.ConfigFor(before.get()));
    ASSERT_NE(nullptr, tracker.ConfigFor(after.get()));
    EXPECT_EQ(first, tracker.ConfigFor(before.get())->record);
    EXPECT_EQ(second, tracker.ConfigFor(after.get())->record);
}

}  // namespace
