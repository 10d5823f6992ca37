// What Debian's FFmpeg 5.1 makes of H.265 (codec id 12) and MPEG-4 part 2
// in FLV. The reader builds on exactly this; a newer FFmpeg that changes it
// shows up here first.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>
#include <set>

#include "common/ffmpeg_owners.h"
#include "common/temp_dir.h"
#include "hevc_flv_writer.h"

namespace {

using test_ffmpeg::FormatContextPtr;
using test_ffmpeg::PacketPtr;

// The forced codec goes into the context before avformat_open_input, so the demuxer uses it
// instead of the codec named by the tags. The context is wrapped only after the open succeeds,
// because avformat_open_input frees it on failure. Either failure returns nullptr.
FormatContextPtr OpenWithStreamInfo(const std::string& path, AVCodecID forcedVideoCodec = AV_CODEC_ID_NONE) {
    AVFormatContext* raw = avformat_alloc_context();
    raw->video_codec_id = forcedVideoCodec;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    FormatContextPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return nullptr;
    return format;
}

class FfmpegFlvDemuxer : public ::testing::Test {
protected:
    // Runs once for the whole suite and builds the codec-12 recording and the MPEG-4 recording in
    // one temporary folder that every test reads. The source is kept alive so that tests can
    // compare packets with its tags.
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_QUIET);
        s_dir = new TempDir();
        s_source = new HevcFlvSource();
        ASSERT_TRUE(EncodeHevcSource(s_dir->path(), 2, s_source));
        ASSERT_TRUE(WriteBytes(*s_dir / "hevc.flv", SerializeFlv(*s_source)));
        ASSERT_TRUE(MakeMpeg4Flv(*s_dir / "mpeg4.flv", 2));
    }
    // Deletes the source before the folder, in reverse order of creation.
    static void TearDownTestSuite() {
        delete s_source;
        delete s_dir;
    }
    static TempDir* s_dir;
    static HevcFlvSource* s_source;
};
TempDir* FfmpegFlvDemuxer::s_dir = nullptr;
HevcFlvSource* FfmpegFlvDemuxer::s_source = nullptr;

TEST_F(FfmpegFlvDemuxer, CodecId12IsOneStreamOfTag12WithTheTagBodyAfterItsFirstByte) {
    FormatContextPtr format = OpenWithStreamInfo(*s_dir / "hevc.flv");
    ASSERT_TRUE(format);
    ASSERT_EQ(2u, format->nb_streams);
    int video = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) video = static_cast<int>(i);
    }
    ASSERT_GE(video, 0);
    const AVCodecParameters* par = format->streams[video]->codecpar;
    // FFmpeg does not know codec id 12, so the stream has no codec id, no configuration and no
    // picture size. It keeps only the raw tag value.
    EXPECT_EQ(AV_CODEC_ID_NONE, par->codec_id);
    EXPECT_EQ(12u, par->codec_tag);
    EXPECT_EQ(0, par->extradata_size);
    EXPECT_EQ(0, par->width);

    PacketPtr packet(av_packet_alloc());
    const std::vector<size_t> videoTags = VideoTagIndexes(*s_source);
    size_t next = 0;
    // The nth video packet is matched with the nth video tag of the source, in file order.
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == video) {
            ASSERT_LT(next, videoTags.size());
            const FlvTag& tag = s_source->tags[videoTags[next++]];
            // The packet is the tag body minus its first byte. That byte holds the frame type in
            // its high four bits, and frame type 1 marks a key frame.
            ASSERT_EQ(tag.body.size() - 1, static_cast<size_t>(packet->size));
            EXPECT_EQ(0, memcmp(tag.body.data() + 1, packet->data, packet->size));
            // Packets of codec 12 carry no composition offset, so pts always equals dts, and both
            // equal the tag's time.
            EXPECT_EQ(packet->dts, packet->pts);
            EXPECT_EQ(static_cast<int64_t>(tag.nTime), packet->dts);
            EXPECT_EQ(tag.body[0] >> 4 == 1, (packet->flags & AV_PKT_FLAG_KEY) != 0);
        }
        av_packet_unref(packet.get());
    }
    // Each video tag gave exactly one packet, with none left over.
    EXPECT_EQ(videoTags.size(), next);
}

TEST_F(FfmpegFlvDemuxer, Mpeg4OpensAStreamPerPacketUnlessTheVideoCodecIsForced) {
    FormatContextPtr format = OpenWithStreamInfo(*s_dir / "mpeg4.flv");
    ASSERT_TRUE(format);
    // Without a forced codec, the file splits into many video streams.
    EXPECT_GT(format->nb_streams, 40u);
    std::set<int> codecs;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            codecs.insert(format->streams[i]->codecpar->codec_id);
        }
    }
    // The muxer ends the file with an H.264 end-of-sequence tag, whatever the codec.
    EXPECT_EQ((std::set<int>{AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264}), codecs);

    // With MPEG-4 forced, the same file opens as one video stream and one audio stream.
    format = OpenWithStreamInfo(*s_dir / "mpeg4.flv", AV_CODEC_ID_MPEG4);
    ASSERT_TRUE(format);
    ASSERT_EQ(2u, format->nb_streams);
    int videoPackets = 0;
    int keyPackets = 0;
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (format->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++videoPackets;
            if (packet->flags & AV_PKT_FLAG_KEY) ++keyPackets;
        }
        av_packet_unref(packet.get());
    }
    // Reading the whole file added no streams to the two found when it was opened.
    EXPECT_EQ(2u, format->nb_streams);
    EXPECT_EQ(50, videoPackets);
    EXPECT_EQ(2, keyPackets);
}

}  // namespace
