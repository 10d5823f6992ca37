// The audio path alone: a flush forgets every sample held, so that audio
// read again after a rewind comes in the records it came in the first time,
// and at the end the decoder and the resampler give all they hold, once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reader/audio_path.h"
#include "reader/demuxer.h"
#include "reader/frame_buffer.h"
#include "reader_test_support.h"

namespace {

struct AudioReading {
    CDemuxer demuxer;
    CAudioPath audio;
    CFrameBuffer buffer{4096};
    // The bytes of each record decoded, in order.
    std::vector<uint32_t> lengths;

    explicit AudioReading(const std::string& path) {
        QuietFfmpeg();
        EXPECT_TRUE(demuxer.Open(path, CDemuxer::Analysis::Full)) << path;
        EXPECT_GE(demuxer.AudioIndex(), 0);
        EXPECT_TRUE(audio.Open(demuxer.Codec(demuxer.AudioIndex())));
    }

    // The samples of up to nPackets audio packets from where the demuxer
    // stands (all of them when negative).
    std::vector<uint8_t> Decode(int nPackets) {
        std::vector<uint8_t> pcm;
        AVPacket* pPacket = demuxer.Packet();
        for (int n = 0; nPackets < 0 || n < nPackets;) {
            if (demuxer.ReadPacket(pPacket) < 0) break;
            if (pPacket->stream_index == demuxer.AudioIndex()) {
                buffer.Clear();
                FrameInfo frame{};
                audio.Decode(pPacket, true, &buffer, &frame);
                EXPECT_EQ(ZAZAVO_FRAME_AUDIO, frame.nFrameType);
                pcm.insert(pcm.end(), frame.pData, frame.pData + frame.nDataLen);
                lengths.push_back(frame.nDataLen);
                ++n;
            }
            av_packet_unref(pPacket);
        }
        return pcm;
    }

    std::vector<uint8_t> Drain() {
        std::vector<uint8_t> pcm;
        FrameInfo frame{};
        while (audio.Drain(&buffer, &frame)) {
            pcm.insert(pcm.end(), frame.pData, frame.pData + frame.nDataLen);
            frame = FrameInfo{};
        }
        return pcm;
    }
};

TEST(AudioPath, FlushForgetsWhatItHeldBeforeARewind) {
    const std::string path = NamedH264Aac();
    AudioReading first(path);
    const std::vector<uint8_t> fromStart = first.Decode(20);
    ASSERT_GT(fromStart.size(), 1000u);

    AudioReading again(path);
    again.Decode(7);
    ASSERT_TRUE(again.demuxer.Rewind());
    again.audio.Flush();
    again.lengths.clear();
    // The resampler's filter delay held from before the rewind would make
    // the first record longer; the decoder's own state may differ in the
    // last bits of the first samples.
    EXPECT_EQ(fromStart.size(), again.Decode(20).size()) << "no samples from before the rewind";
    EXPECT_EQ(first.lengths, again.lengths);
}

TEST(AudioPath, DrainGivesEverySampleOnce) {
    const std::string path = NamedH264Aac();
    AudioReading reading(path);
    const size_t nDecoded = reading.Decode(-1).size();
    const std::vector<uint8_t> drained = reading.Drain();
    EXPECT_FALSE(drained.empty()) << "the resampler holds its delay at least";
    EXPECT_EQ(FfmpegPcmSampleCount(path), static_cast<long long>((nDecoded + drained.size()) / 2));
    EXPECT_TRUE(reading.Drain().empty()) << "once";

    // A flush starts the audio afresh: the end can be drained again.
    ASSERT_TRUE(reading.demuxer.Rewind());
    reading.audio.Flush();
    EXPECT_EQ(nDecoded, reading.Decode(-1).size());
    EXPECT_EQ(drained, reading.Drain());
}

TEST(AudioPath, WithoutDecoderRecordsCarryNoSamples) {
    CAudioPath audio;
    CFrameBuffer buffer(16);
    FrameInfo frame{};
    AVPacket packet{};
    audio.Decode(&packet, true, &buffer, &frame);
    EXPECT_EQ(ZAZAVO_FRAME_AUDIO, frame.nFrameType);
    EXPECT_EQ(ZAZAVO_DATA_PCM16, frame.nDataFormat);
    EXPECT_EQ(nullptr, frame.pData);
    EXPECT_FALSE(audio.Drain(&buffer, &frame));
    audio.Flush();
    EXPECT_FALSE(audio.HasDecoder());
}

}  // namespace
