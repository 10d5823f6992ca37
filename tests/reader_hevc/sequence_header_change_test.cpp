// A recording whose second sequence header changes the picture size, as a
// recorder writes it when its resolution is switched mid-file: the Annex B
// that the reader delivers must carry each header's parameter sets before
// the first picture that needs them, also after a seek back into the part
// before the change. Checked by decoding the Annex B with FFmpeg's decoder,
// as a host does, for H.264 (codec 7), H.265 (codec 12) and enhanced FLV.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/ffmpeg_owners.h"
#include "common/temp_dir.h"
#include "enhanced_flv_writer.h"
#include "hevc_flv_writer.h"
#include "reader/file_flv.h"

namespace {

constexpr const char* kFileName = "02_1_0_0_2020010112300500.flv";
constexpr uint8_t kTagScript = 18;
constexpr uint8_t kTagAudio = 8;
constexpr uint8_t kTagVideo = 9;
constexpr uint8_t kEndOfSequence = 2;
// Each part lasts 2 s at 25 fps.
constexpr uint32_t kPartMs = 2000;
constexpr int kPartFrames = 50;

struct Size {
    int nWidth;
    int nHeight;
    bool operator==(const Size& other) const { return nWidth == other.nWidth && nHeight == other.nHeight; }
};
constexpr Size kFirstSize{160, 120};
constexpr Size kSecondSize{320, 240};

// The tags of an FLV file, after its header.
std::vector<FlvTag> ReadFlvTags(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<FlvTag> tags;
    size_t at = 13;
    while (at + 11 <= bytes.size()) {
        const uint32_t nSize = (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
        const uint32_t nTime = (bytes[at + 4] << 16) | (bytes[at + 5] << 8) | bytes[at + 6] | (bytes[at + 7] << 24);
        if (at + 11 + nSize > bytes.size()) break;
        tags.push_back(FlvTag{bytes[at], nTime, {bytes.begin() + at + 11, bytes.begin() + at + 11 + nSize}});
        at += 11 + nSize + 4;
    }
    return tags;
}

// The second part's tags after the first's, as a recorder goes on writing
// in one file: its sequence headers again, then its frames, the times going
// on from the first part's end. Neither the first part's end of sequence nor
// the second part's metadata is written.
HevcFlvSource Splice(const std::vector<FlvTag>& first, const std::vector<FlvTag>& second) {
    HevcFlvSource spliced;
    const auto keep = [](const FlvTag& tag) {
        return tag.nType != kTagScript &&
               !(tag.nType == kTagVideo && tag.body.size() >= 2 && tag.body[1] == kEndOfSequence);
    };
    for (const FlvTag& tag : first) {
        if (keep(tag)) spliced.tags.push_back(tag);
    }
    for (FlvTag tag : second) {
        if (!keep(tag)) continue;
        tag.nTime += kPartMs;
        spliced.tags.push_back(std::move(tag));
    }
    spliced.nWidth = kFirstSize.nWidth;
    spliced.nHeight = kFirstSize.nHeight;
    spliced.dFrameRate = 25;
    spliced.nDurationMs = 2 * kPartMs;
    return spliced;
}

// H.264 and AAC in FLV as FFmpeg's muxer writes them, one file per part.
std::vector<FlvTag> H264Part(const std::string& folder, const Size& size) {
    const std::string path = folder + "part_" + std::to_string(size.nWidth) + ".flv";
    const bool bMade =
        RunFfmpeg("-f lavfi -i testsrc=size=" + std::to_string(size.nWidth) + "x" + std::to_string(size.nHeight) +
                  ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 2"
                  " -c:v libx264 -threads 1 -g 12 -keyint_min 12 -sc_threshold 0 -pix_fmt yuv420p"
                  " -c:a aac -ac 1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -f flv '" +
                  path + "'");
    EXPECT_TRUE(bMade) << "ffmpeg could not make " << path;
    return bMade ? ReadFlvTags(path) : std::vector<FlvTag>{};
}

std::vector<FlvTag> HevcPart(const std::string& folder, const Size& size) {
    HevcFlvSource source;
    const bool bMade = EncodeHevcSource(folder, 2, &source, size.nWidth, size.nHeight, 25);
    EXPECT_TRUE(bMade) << "ffmpeg could not encode the H.265 part";
    return source.tags;
}

struct Shape {
    const char* szName;
    AVCodecID nCodec;
    // The recording's bytes, its parts made in the folder.
    std::vector<uint8_t> (*make)(const std::string& folder);
};

std::vector<uint8_t> H264Codec7(const std::string& folder) {
    return SerializeFlv(Splice(H264Part(folder, kFirstSize), H264Part(folder, kSecondSize)), 7);
}

std::vector<uint8_t> HevcCodec12(const std::string& folder) {
    return SerializeFlv(Splice(HevcPart(folder, kFirstSize), HevcPart(folder, kSecondSize)));
}

std::vector<uint8_t> HevcEnhanced(const std::string& folder) {
    const HevcFlvSource spliced = Splice(HevcPart(folder, kFirstSize), HevcPart(folder, kSecondSize));
    return SerializeFlv(ToEnhancedHevc(spliced, EnhancedFlvForm{}), 12);
}

// The same with the second part's first audio tag moved before its first
// picture, as a recorder writes the sound of the moment between the new
// headers and the new key frame: FFmpeg reads the new AVC header and hands
// on the audio packet before the picture that takes the header along.
std::vector<uint8_t> H264AudioAfterHeader(const std::string& folder) {
    HevcFlvSource spliced = Splice(H264Part(folder, kFirstSize), H264Part(folder, kSecondSize));
    std::vector<FlvTag>& tags = spliced.tags;
    const auto isPicture = [](const FlvTag& tag) {
        return tag.nType == kTagVideo && tag.body.size() > 2 && tag.body[1] == 1;
    };
    const auto key = std::find_if(tags.begin(), tags.end(),
                                  [&](const FlvTag& tag) { return isPicture(tag) && tag.nTime >= kPartMs; });
    const auto audio = std::find_if(key, tags.end(), [](const FlvTag& tag) {
        return tag.nType == kTagAudio && tag.body.size() > 2 && tag.body[1] == 1;
    });
    if (audio == tags.end()) return {};
    std::rotate(key, audio, audio + 1);
    return SerializeFlv(spliced, 7);
}

const Shape kShapes[] = {
    {"H264Codec7", AV_CODEC_ID_H264, &H264Codec7},
    {"H264AudioAfterHeader", AV_CODEC_ID_H264, &H264AudioAfterHeader},
    {"HevcCodec12", AV_CODEC_ID_HEVC, &HevcCodec12},
    {"HevcEnhanced", AV_CODEC_ID_HEVC, &HevcEnhanced},
};

// What a host's decoder makes of Annex B access units: the size of every
// picture in output order, and whether any access unit failed or any
// picture was damaged.
struct Decoded {
    std::vector<Size> sizes;
    int nErrors = 0;
};

Decoded DecodeAnnexB(AVCodecID nCodec, const std::vector<std::vector<uint8_t>>& units) {
    Decoded decoded;
    test_ffmpeg::CodecContextPtr decoder(avcodec_alloc_context3(avcodec_find_decoder(nCodec)));
    test_ffmpeg::PacketPtr packet(av_packet_alloc());
    test_ffmpeg::FramePtr picture(av_frame_alloc());
    if (decoder == nullptr || packet == nullptr || picture == nullptr) return Decoded{{}, 1};
    decoder->err_recognition = AV_EF_EXPLODE;
    if (avcodec_open2(decoder.get(), decoder->codec, nullptr) < 0) return Decoded{{}, 1};
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), picture.get()) == 0) {
            decoded.sizes.push_back(Size{picture->width, picture->height});
            if (picture->decode_error_flags != 0 || (picture->flags & AV_FRAME_FLAG_CORRUPT) != 0) ++decoded.nErrors;
            av_frame_unref(picture.get());
        }
    };
    for (const std::vector<uint8_t>& unit : units) {
        if (av_new_packet(packet.get(), static_cast<int>(unit.size())) < 0) return Decoded{{}, 1};
        std::copy(unit.begin(), unit.end(), packet->data);
        if (avcodec_send_packet(decoder.get(), packet.get()) < 0) ++decoded.nErrors;
        av_packet_unref(packet.get());
        receive();
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return decoded;
}

int CountOf(const std::vector<Size>& sizes, const Size& size) {
    int nCount = 0;
    for (const Size& each : sizes) nCount += each == size ? 1 : 0;
    return nCount;
}

bool IsVideoPayload(const FrameInfo& frame) {
    return (frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY || frame.nFrameType == ZAZAVO_FRAME_VIDEO) &&
           frame.pData != nullptr && frame.nDataLen > 0;
}

// The next nCount video access units that ReadFrame delivers (fewer at the
// end of the file); the first is *pFirstTime's.
std::vector<std::vector<uint8_t>> ReadVideo(CFileFLV& reader, size_t nCount, uint64_t* pFirstTime = nullptr) {
    std::vector<std::vector<uint8_t>> units;
    for (int n = 0; n < 100000 && units.size() < nCount; ++n) {
        FrameInfo frame{};
        if (reader.ReadFrame(&frame, nullptr) != 0) break;
        if (!IsVideoPayload(frame)) continue;
        if (units.empty() && pFirstTime != nullptr) *pFirstTime = frame.nTimeStamp;
        units.emplace_back(frame.pData, frame.pData + frame.nDataLen);
    }
    return units;
}

Size VideoParamSize(CFileFLV& reader) {
    VideoParam param{};
    reader.GetVideoParam(&param);
    return Size{static_cast<int>(param.nWidth), static_cast<int>(param.nHeight)};
}

// Each shape is made once per test program.
const std::vector<uint8_t>& Recording(const Shape& shape) {
    static TempDir s_folder;
    static std::map<std::string, std::vector<uint8_t>> s_made;
    auto found = s_made.find(shape.szName);
    if (found == s_made.end()) found = s_made.emplace(shape.szName, shape.make(s_folder.path())).first;
    return found->second;
}

class SequenceHeaderChangeTest : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override {
        av_log_set_level(AV_LOG_QUIET);
        m_path = m_folder.path() + kFileName;
        const std::vector<uint8_t>& bytes = Recording(GetParam());
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(WriteBytes(m_path, bytes));
    }

    // Opens the recording; its frame times start at the name's time.
    void Open(CFileFLV* pReader) {
        ASSERT_EQ(0, pReader->Open(m_path.c_str(), 1, 0, 0, 0));
        m_nStart = pReader->m_fileInfo.nStartTime;
    }

    // The key frame at or after nMs into the recording, and the pictures of
    // the next frames, decoded from there by a decoder that saw nothing
    // before (a host's after a seek).
    Decoded DecodeFrom(CFileFLV& reader, uint32_t nMs, uint64_t* pKeyTime) {
        EXPECT_EQ(0, reader.SeekIFrame(m_nStart + nMs * 1000ULL, 0));
        return DecodeAnnexB(GetParam().nCodec, ReadVideo(reader, 5, pKeyTime));
    }

    TempDir m_folder;
    std::string m_path;
    uint64_t m_nStart = 0;
};

TEST_P(SequenceHeaderChangeTest, EveryPictureDecodesAtItsOwnSize) {
    CFileFLV reader;
    Open(&reader);
    EXPECT_EQ(kFirstSize, VideoParamSize(reader));
    const Decoded decoded = DecodeAnnexB(GetParam().nCodec, ReadVideo(reader, 1000));
    EXPECT_EQ(0, decoded.nErrors);
    EXPECT_EQ(kPartFrames, CountOf(decoded.sizes, kFirstSize));
    EXPECT_EQ(kPartFrames, CountOf(decoded.sizes, kSecondSize));
    ASSERT_EQ(decoded.sizes.size(), size_t{2 * kPartFrames});
    EXPECT_EQ(kFirstSize, decoded.sizes.front());
    EXPECT_EQ(kSecondSize, decoded.sizes.back());
    // The video parameters follow the pictures delivered.
    EXPECT_EQ(kSecondSize, VideoParamSize(reader));
}

// A seek back from the second part, a seek straight into the second part of
// a reader that read nothing, and a step back across the change: the key
// frame reached decodes alone, at the size of its part.
TEST_P(SequenceHeaderChangeTest, KeyFrameAfterASeekDecodesAtItsOwnSize) {
    CFileFLV reader;
    Open(&reader);
    ReadVideo(reader, 1000);
    uint64_t nKeyTime = 0;
    Decoded decoded = DecodeFrom(reader, 1000, &nKeyTime);
    EXPECT_LT(nKeyTime, m_nStart + kPartMs * 1000ULL);
    EXPECT_EQ(0, decoded.nErrors);
    ASSERT_FALSE(decoded.sizes.empty());
    EXPECT_EQ(kFirstSize, decoded.sizes.front());
    EXPECT_EQ(kFirstSize, VideoParamSize(reader));

    CFileFLV fresh;
    Open(&fresh);
    decoded = DecodeFrom(fresh, kPartMs + 500, &nKeyTime);
    EXPECT_GE(nKeyTime, m_nStart + kPartMs * 1000ULL);
    EXPECT_EQ(0, decoded.nErrors);
    ASSERT_FALSE(decoded.sizes.empty());
    EXPECT_EQ(kSecondSize, decoded.sizes.front());

    // Back from the first key frame of the second part.
    CFileFLV stepping;
    Open(&stepping);
    ASSERT_EQ(0, stepping.SeekIFrame(m_nStart + kPartMs * 1000ULL, 0));
    ASSERT_EQ(1u, ReadVideo(stepping, 1).size());
    FrameInfo key{};
    ASSERT_EQ(0, stepping.BackwardIFrame(&key, nullptr));
    EXPECT_LT(key.nTimeStamp, m_nStart + kPartMs * 1000ULL);
    ASSERT_TRUE(IsVideoPayload(key));
    decoded = DecodeAnnexB(GetParam().nCodec, {std::vector<uint8_t>(key.pData, key.pData + key.nDataLen)});
    EXPECT_EQ(0, decoded.nErrors);
    ASSERT_EQ(1u, decoded.sizes.size());
    EXPECT_EQ(kFirstSize, decoded.sizes.front());
}

// A seek back right after the second part's headers were read, before the
// picture that takes them along: the new configuration must not go to the
// key frame the seek reaches.
TEST_P(SequenceHeaderChangeTest, SeekBackRightAfterTheNewHeaders) {
    // The packets that come before the second part's first picture: those
    // of audio frames and pictures, whose tags the second headers follow.
    size_t nBefore = 0;
    int nHeaders = 0;
    for (const FlvTag& tag : ReadFlvTags(m_path)) {
        if (tag.body.size() < 2) continue;
        const bool bEnhanced = tag.nType == kTagVideo && (tag.body[0] & 0x80) != 0;
        const int nPacketType = bEnhanced ? tag.body[0] & 0x0F : tag.body[1];
        const bool bPicture = tag.nType == kTagVideo && (nPacketType == 1 || (bEnhanced && nPacketType == 3));
        nHeaders += tag.nType == kTagVideo && nPacketType == 0 ? 1 : 0;
        if (bPicture && nHeaders > 1) break;
        if (bPicture || (tag.nType == kTagAudio && tag.body[1] == 1)) ++nBefore;
    }
    CFileFLV reader;
    Open(&reader);
    for (size_t n = 0; n < nBefore; ++n) {
        FrameInfo frame{};
        ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr));
    }
    // From the key frame reached to the end, through the change again.
    ASSERT_EQ(0, reader.SeekIFrame(m_nStart + 1000000, 0));
    uint64_t nKeyTime = 0;
    const Decoded decoded = DecodeAnnexB(GetParam().nCodec, ReadVideo(reader, 1000, &nKeyTime));
    EXPECT_LT(nKeyTime, m_nStart + kPartMs * 1000ULL);
    EXPECT_EQ(0, decoded.nErrors);
    ASSERT_FALSE(decoded.sizes.empty());
    EXPECT_EQ(kFirstSize, decoded.sizes.front());
    EXPECT_EQ(kPartFrames, CountOf(decoded.sizes, kSecondSize));
}

INSTANTIATE_TEST_SUITE_P(Shapes, SequenceHeaderChangeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.szName); });

}  // namespace
