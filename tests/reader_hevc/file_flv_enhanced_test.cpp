// Enhanced FLV (the extended RTMP header) read through CFileFLV on FFmpeg
// 5.1: recordings of the test writer, whose hvc1 tags hold the same samples
// as a codec-12 recording, and the real recording of another writer
// (DZO_ENHANCED_SAMPLES, else the folder "enhanced" beside DZO_SAMPLES).
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/info_open_check.h"
#include "common/temp_dir.h"
#include "enhanced_flv_writer.h"
#include "hevc_flv_writer.h"
#include "reader/file_flv.h"
#include "reader/flv/flv_enhanced.h"
#include "reader/flv/flv_tag_patcher.h"

namespace {

constexpr const char* kFileName = "02_1_0_0_2020010112300500.flv";
constexpr double kHvc1CodecId = 1752589105.0;  // 'hvc1' as a number, as OBS writes it

struct Frame {
    uint32_t nType;
    uint64_t nTime;
    std::vector<uint8_t> data;
    bool operator==(const Frame& o) const { return nType == o.nType && nTime == o.nTime && data == o.data; }
};

bool IsVideo(uint32_t nType) { return nType == ZAZAVO_FRAME_VIDEO_KEY || nType == ZAZAVO_FRAME_VIDEO; }
bool IsPicture(uint32_t nType) { return nType == ZAZAVO_FRAME_PICTURE_KEY || nType == ZAZAVO_FRAME_PICTURE; }

std::vector<Frame> ReadAll(CFileFLV& reader) {
    std::vector<Frame> frames;
    for (int n = 0; n < 100000; ++n) {
        FrameInfo frame{};
        if (reader.ReadFrame(&frame, nullptr) != 0) break;
        Frame copy{frame.nFrameType, frame.nTimeStamp, {}};
        if (frame.pData != nullptr) copy.data.assign(frame.pData, frame.pData + frame.nDataLen);
        frames.push_back(std::move(copy));
    }
    return frames;
}

// The key frames that the forward steps visit from the start.
std::vector<uint64_t> ForwardKeyTimes(CFileFLV& reader) {
    std::vector<uint64_t> times;
    if (reader.SeekBegin() != 0) return times;
    for (int n = 0; n < 1000; ++n) {
        FrameInfo key{};
        if (reader.ForwardIFrame(&key, nullptr) != 0) break;
        times.push_back(key.nTimeStamp);
    }
    return times;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EnhancedFlvTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }

    std::string Write(const std::string& folder, const HevcFlvSource& source, double dCodecId) {
        std::filesystem::create_directories(m_dir / folder);
        std::string path = (std::filesystem::path(m_dir / folder) / kFileName).string();
        EXPECT_TRUE(WriteBytes(path, SerializeFlv(source, dCodecId)));
        return path;
    }

    TempDir m_dir;
};

// Every form of the tags gives exactly the frames, times, duration, rate and
// key-frame steps of the same samples in codec-12 tags; no SequenceEnd or
// Metadata tag gives a frame, and the SequenceEnd at time 0 does not end
// the recording at its start.
TEST_F(EnhancedFlvTest, Hvc1GivesWhatCodecTwelveGives) {
    const HevcFlvSource& source = SharedHevcSource();
    CFileFLV twelve;
    ASSERT_EQ(0, twelve.Open(Write("twelve", source, 12).c_str(), 0, 0, 0, 0));
    const std::vector<Frame> expected = ReadAll(twelve);
    const std::vector<uint64_t> expectedKeys = ForwardKeyTimes(twelve);
    ASSERT_EQ(source.keyFrameTimes.size(), expectedKeys.size());
    const struct {
        const char* what;
        EnhancedFlvForm form;
        bool bAacAsMp4a;
    } cases[] = {
        {"obs", {true, true, true, false}, false},
        {"coded_frames_only", {false, false, false, false}, false},
        {"end_at_last_frame", {true, false, false, false}, false},
        {"mp4a_audio", {true, true, true, false}, true},
        {"multitrack", {true, true, true, true}, true},
    };
    for (const auto& c : cases) {
        HevcFlvSource enhanced = ToEnhancedHevc(source, c.form);
        if (c.bAacAsMp4a) ToEnhancedAac(&enhanced, c.form.bMultitrack);
        const std::string path = Write(c.what, enhanced, kHvc1CodecId);
        CFileFLV reader;
        ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0)) << c.what;
        EXPECT_EQ(twelve.m_fileInfo.nDuration, reader.m_fileInfo.nDuration) << c.what;
        EXPECT_EQ(double{twelve.m_fileInfo.dFrameRate}, double{reader.m_fileInfo.dFrameRate}) << c.what;
        VideoParam video{};
        reader.GetVideoParam(&video);
        EXPECT_STREQ("h265", video.szCodec) << c.what;
        EXPECT_EQ(source.nWidth, static_cast<int>(video.nWidth)) << c.what;
        const std::vector<Frame> frames = ReadAll(reader);
        EXPECT_TRUE(frames == expected) << c.what << ": " << frames.size() << " frames, " << expected.size()
                                        << " expected";
        EXPECT_EQ(expectedKeys, ForwardKeyTimes(reader)) << c.what;
        ExpectInfoOpenAsPlayOpen(path);
    }
}

// Whether the FFmpeg the library runs on decodes the FourCC's codec (the
// Windows build has no AV1 decoder, for one).
bool Decodes(const char* fourCc) {
    const std::string name = fourCc;
    AVCodecID id = AV_CODEC_ID_NONE;
    if (name == "avc1") id = AV_CODEC_ID_H264;
    if (name == "hvc1") id = AV_CODEC_ID_HEVC;
    if (name == "av01") id = AV_CODEC_ID_AV1;
    if (name == "vp09") id = AV_CODEC_ID_VP9;
    if (name == "Opus") id = AV_CODEC_ID_OPUS;
    if (name == "mp4a") id = AV_CODEC_ID_AAC;
    if (name == ".mp3") id = AV_CODEC_ID_MP3;
    if (name == "fLaC") id = AV_CODEC_ID_FLAC;
    if (name == "ac-3") id = AV_CODEC_ID_AC3;
    return avcodec_find_decoder(id) != nullptr;
}

// Every FourCC of video and audio, from streams that the ffmpeg tool
// encodes: every coded frame read (H.264 and H.265 as Annex B, AV1 and VP9
// as pictures), the key frames of the encoder visited by the steps, the
// sound decoded, the picture size known from the opening on, and the
// information opening answering as the playing one. Where FFmpeg has no decoder for the video, the file is refused; for
// the audio, it gives no samples.
TEST_F(EnhancedFlvTest, EveryFourCcIsRead) {
    const EnhancedCodecs cases[] = {
        {"avc1", "-c:v libx264 -preset ultrafast -bf 2 -sc_threshold 0 -threads 1", "Opus", "-c:a libopus -b:a 32k"},
        {"hvc1", "-c:v libx265 -preset ultrafast -x265-params bframes=0:pools=none:frame-threads=1:log-level=none",
         ".mp3", "-c:a libmp3lame -b:a 64k"},
        {"av01", "-c:v libaom-av1 -cpu-used 8 -row-mt 0 -threads 1 -b:v 100k", "mp4a", "-c:a aac -b:a 48k"},
        {"vp09", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -threads 1 -b:v 100k", "fLaC", "-c:a flac"},
        {"avc1", "-c:v libx264 -preset ultrafast -bf 0 -threads 1", "ac-3", "-c:a ac3 -b:a 64k"},
    };
    for (const EnhancedCodecs& c : cases) {
        const std::string what = std::string(c.szVideoFourCc) + "+" + c.szAudioFourCc;
        std::filesystem::create_directories(m_dir / what);
        HevcFlvSource source;
        ASSERT_TRUE(EncodeEnhancedSource(m_dir / (what + "/"), c, &source)) << what;
        const std::string path = Write(what, source, 0);
        CFileFLV reader;
        if (!Decodes(c.szVideoFourCc)) {
            EXPECT_NE(0, reader.Open(path.c_str(), 0, 0, 0, 0)) << what;
            continue;
        }
        ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0)) << what;
        VideoParam video{};
        reader.GetVideoParam(&video);
        EXPECT_EQ(160u, video.nWidth) << what;
        EXPECT_EQ(120u, video.nHeight) << what;
        // The source's own rate and channels (a 48 kHz mono tone), not those
        // of the rewritten first byte, whichever way the codec tells them.
        AudioParam audio{};
        reader.GetAudioParam(&audio);
        EXPECT_EQ(Decodes(c.szAudioFourCc) ? 48000u : 0u, audio.nSampleRate) << what;
        EXPECT_EQ(Decodes(c.szAudioFourCc) ? 1u : 0u, audio.nChannels) << what;
        const bool bPictures = std::string(c.szVideoFourCc) == "av01" || std::string(c.szVideoFourCc) == "vp09";
        size_t nVideo = 0;
        size_t nPcmBytes = 0;
        std::vector<uint64_t> keys;
        for (const Frame& f : ReadAll(reader)) {
            if ((bPictures ? IsPicture(f.nType) : IsVideo(f.nType)) && !f.data.empty()) {
                ++nVideo;
                if (f.nType == ZAZAVO_FRAME_VIDEO_KEY || f.nType == ZAZAVO_FRAME_PICTURE_KEY) keys.push_back(f.nTime);
                EXPECT_EQ(bPictures ? 160u * 120u * 3u / 2u : f.data.size(), f.data.size()) << what;
                if (!bPictures) {
                    EXPECT_EQ(0, f.data[0] | f.data[1]) << what;
                }
            }
            if (f.nType == ZAZAVO_FRAME_AUDIO) nPcmBytes += f.data.size();
        }
        EXPECT_EQ(source.nVideoFrames, nVideo) << what;
        // 2 s at 8 kHz, 16-bit mono, within an encoder's delay and padding.
        EXPECT_NEAR(Decodes(c.szAudioFourCc) ? 32000.0 : 0.0, static_cast<double>(nPcmBytes), 4000.0) << what;
        EXPECT_EQ(source.keyFrameTimes.size(), keys.size()) << what;
        // The steps from the start reach the last key frame (whether the
        // first step stays on the first one depends on the codec's delay).
        const std::vector<uint64_t> steps = ForwardKeyTimes(reader);
        EXPECT_TRUE(!steps.empty() && !keys.empty() && steps.back() == keys.back()) << what;
        EXPECT_NEAR(static_cast<int>(source.nDurationMs), int{reader.m_fileInfo.nDuration}, 100) << what;
        ExpectInfoOpenAsPlayOpen(path);
    }
}

// A FourCC that the reader cannot decode refuses the file, as a file without
// a usable video stream is refused, rather than giving empty frames.
TEST_F(EnhancedFlvTest, AVideoFourCcWithoutDecoderRefusesTheFile) {
    HevcFlvSource source = ToEnhancedHevc(SharedHevcSource(), EnhancedFlvForm{});
    ReplaceVideoFourCc(&source, "hvcX");
    CFileFLV reader;
    EXPECT_NE(0, reader.Open(Write("unknown", source, kHvc1CodecId).c_str(), 0, 0, 0, 0));
}

// Audio of a FourCC without a decoder is left out (its tags give records
// without samples, as undecodable audio does); the video plays.
TEST_F(EnhancedFlvTest, AnAudioFourCcWithoutDecoderLeavesTheAudioOut) {
    HevcFlvSource source = ToEnhancedHevc(SharedHevcSource(), EnhancedFlvForm{});
    ToEnhancedAac(&source);
    for (FlvTag& tag : source.tags) {
        if (tag.nType == 8 && tag.body.size() >= 5) std::memcpy(tag.body.data() + 1, "zzzz", 4);
    }
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(Write("unknown_audio", source, kHvc1CodecId).c_str(), 0, 0, 0, 0));
    EXPECT_FALSE(reader.HasAudioDecoder());
    size_t nVideo = 0;
    for (const Frame& f : ReadAll(reader)) {
        nVideo += IsVideo(f.nType) && !f.data.empty() ? 1 : 0;
        EXPECT_FALSE(f.nType == ZAZAVO_FRAME_AUDIO && !f.data.empty());
    }
    EXPECT_EQ(source.nVideoFrames, nVideo);
}

// Tags of another FourCC than the one a stream was set up with, as a
// spliced or damaged recording holds them, are passed over, not handed to
// the stream's decoder: av01 coded frames inside an hvc1 recording, and
// .mp3 frames inside an Opus stream. The frames are exactly those of the
// recording without them.
TEST_F(EnhancedFlvTest, TagsOfAnotherFourCcArePassedOver) {
    constexpr uint8_t kVideoCodedFrames = 1;
    constexpr uint8_t kVideoCodedFramesX = 3;
    constexpr uint8_t kAudioCodedFrames = 1;
    const auto videoFrame = [](const FlvTag& tag) {
        const uint8_t nPacketType = tag.body.empty() ? 0xFF : tag.body[0] & 0x0F;
        return tag.nType == 9 && tag.body.size() > 5 && (tag.body[0] & 0x80) != 0 &&
               (nPacketType == kVideoCodedFrames || nPacketType == kVideoCodedFramesX);
    };
    const auto audioFrame = [](const FlvTag& tag) {
        return tag.nType == 8 && tag.body.size() > 5 && tag.body[0] >> 4 == 9 &&
               (tag.body[0] & 0x0F) == kAudioCodedFrames;
    };
    // Every fifth coded frame of the hvc1 recording again, as av01.
    const HevcFlvSource hvc1 = ToEnhancedHevc(SharedHevcSource(), EnhancedFlvForm{});
    HevcFlvSource withAv1;
    withAv1.tags.reserve(hvc1.tags.size() * 2);
    int nVideo = 0;
    for (const FlvTag& tag : hvc1.tags) {
        withAv1.tags.push_back(tag);
        if (!videoFrame(tag) || ++nVideo % 5 != 0) continue;
        FlvTag stray = tag;
        std::memcpy(stray.body.data() + 1, "av01", 4);
        withAv1.tags.push_back(stray);
    }
    // An Opus recording with the .mp3 frames of another one's audio among
    // its tags, by time.
    HevcFlvSource opus;
    HevcFlvSource mp3;
    std::filesystem::create_directories(m_dir / "opus");
    std::filesystem::create_directories(m_dir / "mp3");
    const char* const szVideo = "-c:v libx264 -preset ultrafast -bf 0 -threads 1";
    ASSERT_TRUE(EncodeEnhancedSource(m_dir / "opus/", {"avc1", szVideo, "Opus", "-c:a libopus -b:a 32k"}, &opus));
    ASSERT_TRUE(EncodeEnhancedSource(m_dir / "mp3/", {"avc1", szVideo, ".mp3", "-c:a libmp3lame -b:a 64k"}, &mp3));
    HevcFlvSource withMp3 = opus;
    withMp3.tags.clear();
    size_t nNext = 0;
    for (const FlvTag& tag : opus.tags) {
        for (; nNext < mp3.tags.size() && mp3.tags[nNext].nTime <= tag.nTime; ++nNext) {
            if (audioFrame(mp3.tags[nNext]) && nNext % 3 == 0) withMp3.tags.push_back(mp3.tags[nNext]);
        }
        withMp3.tags.push_back(tag);
    }
    const struct {
        const char* what;
        const HevcFlvSource* pClean;
        const HevcFlvSource* pStrays;
        double dCodecId;
    } cases[] = {
        {"av01_in_hvc1", &hvc1, &withAv1, kHvc1CodecId},
        {"mp3_in_opus", &opus, &withMp3, 0},
    };
    for (const auto& c : cases) {
        ASSERT_GT(c.pStrays->tags.size(), c.pClean->tags.size()) << c.what;
        CFileFLV clean;
        CFileFLV strays;
        ASSERT_EQ(0, clean.Open(Write(std::string(c.what) + "_clean", *c.pClean, c.dCodecId).c_str(), 0, 0, 0, 0));
        ASSERT_EQ(0, strays.Open(Write(c.what, *c.pStrays, c.dCodecId).c_str(), 0, 0, 0, 0)) << c.what;
        const std::vector<Frame> expected = ReadAll(clean);
        const std::vector<Frame> frames = ReadAll(strays);
        EXPECT_TRUE(frames == expected) << c.what << ": " << frames.size() << " frames, " << expected.size()
                                        << " expected";
    }
}

// A file cut anywhere gives at most the frames of the whole one, each video
// payload one of the whole one's (the sanitizer build checks the reads).
TEST_F(EnhancedFlvTest, FileCutAnywhereGivesOnlyWholeFrames) {
    const HevcFlvSource source = ToEnhancedHevc(SharedHevcSource(), EnhancedFlvForm{});
    const std::vector<uint8_t> whole = SerializeFlv(source, kHvc1CodecId);
    CFileFLV full;
    ASSERT_EQ(0, full.Open(Write("whole", source, kHvc1CodecId).c_str(), 0, 0, 0, 0));
    const std::vector<Frame> all = ReadAll(full);
    for (size_t nCut = 100; nCut < whole.size(); nCut += whole.size() / 13 + 1) {
        const std::string path = m_dir / ("cut_" + std::to_string(nCut) + ".flv");
        ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(nCut))));
        CFileFLV reader;
        if (reader.Open(path.c_str(), 0, 0, 0, 0) != 0) continue;
        const std::vector<Frame> frames = ReadAll(reader);
        EXPECT_LE(frames.size(), all.size()) << nCut;
        for (const Frame& f : frames) {
            if (!IsVideo(f.nType) || f.data.empty()) continue;
            const bool bWhole = std::any_of(all.begin(), all.end(), [&f](const Frame& a) { return a.data == f.data; });
            EXPECT_TRUE(bWhole) << nCut << " at " << f.nTime;
        }
    }
}

// ---- Splitting the bodies ------------------------------------------------------

// Each body is copied to a buffer of its own size, so that the sanitizer
// build sees any read past its end.
TEST(SplitFlvEx, SplitsHeadersAndFirstTracksAndRefusesShortOnes) {
    const struct {
        const char* what;
        bool bVideo;
        uint8_t first;
        std::vector<uint8_t> body;
        bool bOk;
        uint8_t type;
        int32_t offset;
        size_t payload;
    } cases[] = {
        {"coded frames", true, 0x91, {'h', 'v', 'c', '1', 0xFF, 0xFF, 0xF6, 7, 7}, true, 1, -10, 2},
        {"coded frames x", true, 0xA3, {'h', 'v', 'c', '1', 7}, true, 3, 0, 1},
        {"sequence start", true, 0x90, {'a', 'v', '0', '1', 1, 2}, true, 0, 0, 2},
        {"no FourCC", true, 0x91, {'h', 'v', 'c'}, false, 0, 0, 0},
        {"offset cut", true, 0x91, {'h', 'v', 'c', '1', 0}, false, 0, 0, 0},
        {"not enhanced", true, 0x17, {'h', 'v', 'c', '1', 0, 0, 0}, false, 0, 0, 0},
        {"one track", true, 0x96, {0x01, 'h', 'v', 'c', '1', 0, 0, 0, 5, 9}, true, 1, 5, 1},
        {"many tracks", true, 0x96, {0x11, 'v', 'p', '0', '9', 0, 0, 0, 4, 0, 0, 0, 8, 1, 0, 0, 1, 9}, true, 1, 0, 1},
        {"many tracks x", true, 0x96, {0x13, 'v', 'p', '0', '9', 0, 0, 0, 2, 8, 8, 1, 0, 0, 1, 9}, true, 3, 0, 2},
        {"many codecs, size past the end",
         true,
         0x96,
         {0x23, 0, 0, 0, 1, 'a', 'v', '0', '1', 0, 0, 0, 1, 4},
         false,
         0,
         0,
         0},
        {"many codecs ok", true, 0x96, {0x23, 'a', 'v', '0', '1', 0, 0, 0, 1, 4}, true, 3, 0, 1},
        {"track past the end", true, 0x96, {0x13, 'v', 'p', '0', '9', 0, 0, 0, 9, 8}, false, 0, 0, 0},
        {"track size cut", true, 0x96, {0x13, 'v', 'p', '0', '9', 0, 0, 0}, false, 0, 0, 0},
        {"nested multitrack", true, 0x96, {0x06, 'h', 'v', 'c', '1', 0, 1}, false, 0, 0, 0},
        {"no track id", true, 0x96, {0x03, 'h', 'v', 'c', '1'}, false, 0, 0, 0},
        {"empty", true, 0x96, {}, false, 0, 0, 0},
        {"audio frame", false, 0x91, {'O', 'p', 'u', 's', 1, 2, 3}, true, 1, 0, 3},
        {"audio start", false, 0x90, {'m', 'p', '4', 'a', 0x11, 0x90}, true, 0, 0, 2},
        {"audio multitrack", false, 0x95, {0x11, 'O', 'p', 'u', 's', 0, 0, 0, 1, 4, 1, 0, 0, 0}, true, 1, 0, 1},
        {"audio not format 9", false, 0xAF, {'m', 'p', '4', 'a', 1}, false, 0, 0, 0},
        {"audio no FourCC", false, 0x91, {'O', 'p'}, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::unique_ptr<uint8_t[]> body(new uint8_t[std::max<size_t>(c.body.size(), 1)]);
        if (!c.body.empty()) std::memcpy(body.get(), c.body.data(), c.body.size());
        FlvExPacket packet{};
        const bool ok = c.bVideo ? SplitFlvExVideoBody(c.first, body.get(), c.body.size(), &packet)
                                 : SplitFlvExAudioBody(c.first, body.get(), c.body.size(), &packet);
        ASSERT_EQ(c.bOk, ok) << c.what;
        if (!ok) continue;
        EXPECT_EQ(c.type, packet.nPacketType) << c.what;
        EXPECT_EQ(c.offset, packet.nCompositionOffset) << c.what;
        EXPECT_EQ(c.payload, packet.nPayloadSize) << c.what;
        EXPECT_TRUE(packet.pPayload >= body.get() &&
                    packet.pPayload + packet.nPayloadSize <= body.get() + c.body.size())
            << c.what;
    }
}

// ---- The rewriting of the bytes FFmpeg reads -----------------------------------

std::vector<uint8_t> PatchInChunks(const std::vector<uint8_t>& file, size_t nChunk, size_t nFrom = 0) {
    CFlvTagPatcher patcher([&file](int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
        if (nPosition < 0 || static_cast<size_t>(nPosition) >= file.size()) return size_t{0};
        const size_t n = std::min(nBytes, file.size() - static_cast<size_t>(nPosition));
        std::memcpy(pBytes, file.data() + nPosition, n);
        return n;
    });
    std::vector<uint8_t> bytes = file;
    // The header first, as the demuxer reads it; then from nFrom on.
    patcher.Patch(0, bytes.data(), std::min<size_t>(nChunk, bytes.size()));
    for (size_t n = nFrom == 0 ? std::min(nChunk, bytes.size()) : nFrom; n < bytes.size(); n += nChunk) {
        patcher.Patch(static_cast<int64_t>(n), bytes.data() + n, std::min(nChunk, bytes.size() - n));
    }
    return bytes;
}

// Whatever the chunks the bytes arrive in, exactly the first body byte of
// every enhanced video tag is rewritten, to the same value; bytes of a
// codec-12 recording are never touched.
// AudioSpecificConfig: the rate from the index or the explicit 24 bits
// after index 15, the object type escaped past 31, and what is refused.
TEST(ReadAacConfig, RatesAndChannelsOfTheRecord) {
    const struct {
        std::vector<uint8_t> record;
        bool bRead;
        int nRate;
        int nChannels;
    } cases[] = {
        {{0x12, 0x10}, true, 44100, 2},                    // AAC LC, index 4, stereo
        {{0x15, 0x88}, true, 8000, 1},                     // index 11, mono
        {{0x11, 0x90}, true, 48000, 2},                    // index 3, stereo
        {{0x17, 0x80, 0x2E, 0xE0, 0x08}, true, 24000, 1},  // index 15, then 24000 in 24 bits
        {{0xF8, 0x2C, 0xE0}, true, 24000, 8},              // object type 31 + 6 bits, index 6, config 7
        {{0x12, 0x00}, false, 0, 0},                       // channel configuration 0
        {{0x16, 0x90}, false, 0, 0},                       // reserved index 13
        {{0x12}, false, 0, 0},                             // cut
        {{}, false, 0, 0},
    };
    for (const auto& c : cases) {
        int nRate = 0;
        int nChannels = 0;
        EXPECT_EQ(c.bRead, ReadAacConfig(c.record.data(), c.record.size(), &nRate, &nChannels)) << c.nRate;
        if (!c.bRead) continue;
        EXPECT_EQ(c.nRate, nRate);
        EXPECT_EQ(c.nChannels, nChannels);
    }
}

TEST(FlvTagPatcher, RewritesTheFirstByteOfEveryEnhancedTagInAnyChunks) {
    const HevcFlvSource source = ToEnhancedHevc(SharedHevcSource(), EnhancedFlvForm{});
    const std::vector<uint8_t> file = SerializeFlv(source, kHvc1CodecId);
    const std::vector<uint8_t> whole = PatchInChunks(file, file.size());
    size_t nChanged = 0;
    for (size_t i = 0; i < file.size(); ++i) nChanged += file[i] != whole[i] ? 1 : 0;
    EXPECT_EQ(VideoTagIndexes(source).size(), nChanged);
    for (const size_t nChunk : {1, 2, 3, 11, 12, 13, 100, 4096}) {
        EXPECT_TRUE(whole == PatchInChunks(file, nChunk)) << nChunk;
    }
    const std::vector<uint8_t> twelve = SerializeFlv(SharedHevcSource());
    EXPECT_TRUE(twelve == PatchInChunks(twelve, 4096));
}

// After a seek to anywhere, the rest is rewritten as reading from the start
// rewrites it, from the first tag that the chunk shows whole on.
TEST(FlvTagPatcher, FindsTheTagsAgainAfterASeek) {
    const std::vector<uint8_t> file = SerializeFlv(ToEnhancedHevc(SharedHevcSource(), EnhancedFlvForm{}), kHvc1CodecId);
    const std::vector<uint8_t> whole = PatchInChunks(file, file.size());
    for (size_t nFrom = 1000; nFrom < file.size(); nFrom += file.size() / 7) {
        const std::vector<uint8_t> sought = PatchInChunks(file, 4096, nFrom);
        size_t nDifferences = 0;
        for (size_t i = nFrom; i < file.size(); ++i) nDifferences += sought[i] != whole[i] ? 1 : 0;
        EXPECT_EQ(0u, nDifferences) << nFrom;
    }
}

// A read that starts exactly at the first body byte of a tag walked before
// (after a read elsewhere) gets that byte rewritten.
TEST(FlvTagPatcher, RewritesAReadThatStartsAtAWalkedTagsFirstByte) {
    const std::vector<uint8_t> file = SerializeFlv(ToEnhancedHevc(SharedHevcSource(), EnhancedFlvForm{}), kHvc1CodecId);
    const std::vector<uint8_t> whole = PatchInChunks(file, file.size());
    std::vector<size_t> firstBytes;
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] != whole[i]) firstBytes.push_back(i);
    }
    ASSERT_GT(firstBytes.size(), 3u);
    const size_t nFirst = firstBytes[2];
    CFlvTagPatcher patcher([&file](int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
        if (nPosition < 0 || static_cast<size_t>(nPosition) >= file.size()) return size_t{0};
        const size_t n = std::min(nBytes, file.size() - static_cast<size_t>(nPosition));
        std::memcpy(pBytes, file.data() + nPosition, n);
        return n;
    });
    std::vector<uint8_t> walked(file.begin(), file.begin() + static_cast<long>(nFirst + 64));
    patcher.Patch(0, walked.data(), walked.size());
    std::vector<uint8_t> elsewhere(file.end() - 40, file.end());
    patcher.Patch(static_cast<int64_t>(file.size() - 40), elsewhere.data(), elsewhere.size());
    std::vector<uint8_t> atBody(file.begin() + static_cast<long>(nFirst),
                                file.begin() + static_cast<long>(nFirst + 32));
    patcher.Patch(static_cast<int64_t>(nFirst), atBody.data(), atBody.size());
    EXPECT_EQ(whole[nFirst], atBody[0]);
    EXPECT_TRUE(std::equal(atBody.begin() + 1, atBody.end(), whole.begin() + static_cast<long>(nFirst + 1)));
}

// ---- A real recording of another writer ------------------------------------

std::string EnhancedSample(const char* name) {
    const char* folder = std::getenv("DZO_ENHANCED_SAMPLES");
    std::filesystem::path path;
    if (folder != nullptr && *folder != '\0') {
        path = std::filesystem::path(folder) / name;
    } else if (const char* samples = std::getenv("DZO_SAMPLES"); samples != nullptr && *samples != '\0') {
        // The folder beside DZO_SAMPLES, whether or not that ends in a slash.
        const std::filesystem::path files = std::filesystem::path(samples).lexically_normal();
        const std::filesystem::path parent =
            files.has_filename() ? files.parent_path() : files.parent_path().parent_path();
        path = parent / "enhanced" / name;
    }
    return !path.empty() && std::filesystem::exists(path) ? path.string() : std::string();
}

// The units of each coded-frame tag of hvc1, in tag order, as Annex B: the
// parameter sets of the sequence start go in front of the first IRAP unit
// (types 16 to 23) of a tag, as FFmpeg's filter puts them for codec id 12.
struct TagUnits {
    bool bKey;
    std::vector<uint8_t> annexB;
};

std::vector<TagUnits> Hvc1TagUnits(const std::vector<uint8_t>& file, std::vector<uint8_t>* pParameterSets) {
    std::vector<TagUnits> units;
    const auto be = [&file](size_t p, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | file[p + static_cast<size_t>(i)];
        return v;
    };
    for (size_t p = be(5, 4) + 4; p + 11 <= file.size();) {
        const uint32_t size = be(p + 1, 3);
        if (p + 11 + size > file.size()) break;
        const size_t body = p + 11;
        const uint8_t first = size > 0 ? file[body] : 0;
        if ((file[p] & 0x1F) == 9 && (first & 0x80) != 0 && size >= 5) {
            const uint8_t type = first & 0x0F;
            const size_t payload = body + 5 + (type == 1 ? 3 : 0);
            if (type == 0) {
                // hvcC arrays after the 23-byte fixed part.
                size_t q = payload + 23;
                for (uint8_t a = 0; a < file[payload + 22]; ++a) {
                    const uint32_t count = be(q + 1, 2);
                    q += 3;
                    for (uint32_t i = 0; i < count; ++i) {
                        const uint32_t n = be(q, 2);
                        pParameterSets->insert(pParameterSets->end(), {0, 0, 0, 1});
                        pParameterSets->insert(pParameterSets->end(), file.begin() + q + 2, file.begin() + q + 2 + n);
                        q += 2 + n;
                    }
                }
            } else if (type == 1 || type == 3) {
                TagUnits unit{((first >> 4) & 7) == 1, {}};
                bool irap = false;
                for (size_t q = payload; q + 4 <= body + size;) {
                    const uint32_t n = be(q, 4);
                    const int nalType = (file[q + 4] >> 1) & 0x3F;
                    if (nalType >= 16 && nalType <= 23 && !irap) {
                        unit.annexB.insert(unit.annexB.end(), pParameterSets->begin(), pParameterSets->end());
                        irap = true;
                    }
                    unit.annexB.insert(unit.annexB.end(), {0, 0, 0, 1});
                    unit.annexB.insert(unit.annexB.end(), file.begin() + q + 4, file.begin() + q + 4 + n);
                    q += 4 + n;
                }
                units.push_back(std::move(unit));
            }
        }
        p += 11 + size + 4;
    }
    return units;
}

// An OBS recording: 444 coded frames at 144 fps in hvc1 tags, key frames at
// 0 and 1,735 ms, one SequenceStart and one SequenceEnd (time 0), and AAC.
TEST(EnhancedFlvRealWorld, ScuffleHevcAacReadsEveryTagsFrames) {
    const std::string path = EnhancedSample("scuffle_hevc_aac.flv");
    if (path.empty()) GTEST_SKIP() << "DZO_ENHANCED_SAMPLES (or DZO_SAMPLES beside it) names no enhanced sample";
    av_log_set_level(AV_LOG_QUIET);
    std::vector<uint8_t> parameterSets;
    const std::vector<TagUnits> units = Hvc1TagUnits(ReadFileBytes(path), &parameterSets);
    ASSERT_EQ(444u, units.size());

    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    EXPECT_NEAR(3070, int{reader.m_fileInfo.nDuration}, 40);
    // 144 fps lies outside the plausible rates: the fallback, as for any such file.
    EXPECT_EQ(25.0, double{reader.m_fileInfo.dFrameRate});
    const std::vector<Frame> frames = ReadAll(reader);
    std::vector<Frame> video;
    size_t nAudio = 0;
    for (const Frame& f : frames) {
        if (IsVideo(f.nType)) video.push_back(f);
        if (f.nType == ZAZAVO_FRAME_AUDIO && !f.data.empty()) ++nAudio;
    }
    ASSERT_EQ(units.size(), video.size());
    std::vector<uint64_t> keys;
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(units[i].bKey, video[i].nType == ZAZAVO_FRAME_VIDEO_KEY) << i;
        EXPECT_TRUE(units[i].annexB == video[i].data) << i;
        if (units[i].bKey) keys.push_back(video[i].nTime);
    }
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ(1735000u, keys[1] - keys[0]);
    EXPECT_GT(nAudio, 100u);
    EXPECT_EQ(keys, ForwardKeyTimes(reader));
    ExpectInfoOpenAsPlayOpen(path);
}

}  // namespace
