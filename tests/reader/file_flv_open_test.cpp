// Opening: file information, stream parameters, filters and durations.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "common/temp_dir.h"
#include "common/wave_format.h"
#include "reader/file_flv.h"
#include "reader_hevc/hevc_flv_writer.h"
#include "reader_test_support.h"

namespace {

TEST(FileFlvOpen, NamedRecordingFillsTheFileInformation) {
    const std::string path = NamedH264Aac();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 9, 0, 0, 0));
    const OpenFileInfo& info = reader.m_fileInfo;
    EXPECT_EQ(1, info.bNameParsed);
    EXPECT_EQ(1, info.nChn);  // from the name, not the argument
    EXPECT_EQ(2020, info.stStart.wYear);
    EXPECT_EQ(1, info.stStart.wMonth);
    EXPECT_EQ(1, info.stStart.wDay);
    EXPECT_EQ(12, info.stStart.wHour);
    EXPECT_EQ(30, info.stStart.wMinute);
    EXPECT_EQ(5, info.stStart.wSecond);
    EXPECT_EQ(kNamedStartUs, uint64_t{info.nStartTime});
    // What the container states and its packets agree with: the first video
    // frame at 0 to the end of the last audio packet at 2.1 s (the sound
    // starts 0.1 s late).
    EXPECT_EQ(2100, info.nDuration);
    EXPECT_EQ(uint64_t{info.nStartTime} + 2100000u, uint64_t{info.nEndTime});
    EXPECT_DOUBLE_EQ(25.0, double{info.dFrameRate});
    EXPECT_EQ(kNamedStartUs, reader.CurrentPosition());
    EXPECT_TRUE(reader.IsRelativeTime());
}

TEST(FileFlvOpen, FileInformationLayout) {
    EXPECT_EQ(60u, sizeof(OpenFileInfo));
    EXPECT_EQ(28u, offsetof(OpenFileInfo, nStartTime));
    EXPECT_EQ(44u, offsetof(OpenFileInfo, dFrameRate));
    EXPECT_EQ(36u, sizeof(FrameInfo));
}

TEST(FileFlvOpen, UnnamedRecordingKeepsTheChannelArgumentAndPositionZero) {
    const std::string path = PlainH264Aac();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 9, 0, 0, 0));
    EXPECT_EQ(0, reader.m_fileInfo.bNameParsed);
    EXPECT_EQ(9, reader.m_fileInfo.nChn);
    EXPECT_EQ(0u, reader.CurrentPosition());
}

TEST(FileFlvOpen, WaveFormatAfterOpening) {
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(NamedH264Aac().c_str(), 0, 0, 0, 0));
    ExpectPcm8000Mono(reader.m_waveFormat);
    EXPECT_EQ(1280u, reader.m_nWaveExtra1);
    EXPECT_EQ(22u, reader.m_nWaveExtra2);
    EXPECT_EQ(1u, reader.m_nWaveExtra3);
    EXPECT_EQ(0, reader.HasGPS());
    EXPECT_EQ(0, reader.HasWaterMark());
}

struct CodecCase {
    const char* name;
    std::string (*make)();
    const char* codec;   // szCodec, or "" when left as it was
    const char* filter;  // nullptr: decoded pictures
    uint32_t width;
    uint32_t height;
};

std::string Mjpeg() { return MjpegMkv(64, 48); }
std::string Alaw() { return H264With("pcm_alaw"); }
// The FLV recordings as recorders write them, which the catalogue's muxing
// does not give: H.265 in tags of codec id 12 (1 s, 160x120), and MPEG-4
// part 2 with its VOL header in the stream (1 s, 320x240).
const TempDir& RecorderFlvFolder() {
    static TempDir s_folder;
    return s_folder;
}
std::string H265Flv() {
    static const std::string s_path = [] {
        HevcFlvSource source;
        if (!EncodeHevcSource(RecorderFlvFolder().path(), 1, &source, 160, 120)) return std::string();
        const std::string path = RecorderFlvFolder() / "h265.flv";
        return WriteBytes(path, SerializeFlv(source)) ? path : std::string();
    }();
    return s_path;
}
std::string RecorderMpeg4Flv() {
    static const std::string s_path = [] {
        const std::string path = RecorderFlvFolder() / "mpeg4.flv";
        return MakeMpeg4Flv(path, 1) ? path : std::string();
    }();
    return s_path;
}

class FileFlvCodec : public ::testing::TestWithParam<CodecCase> {};

TEST_P(FileFlvCodec, ParametersAndFilter) {
    const CodecCase& c = GetParam();
    const std::string path = c.make();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    VideoParam video;
    std::memset(&video, 0, sizeof video);
    std::strcpy(video.szCodec, "left");
    reader.GetVideoParam(&video);
    EXPECT_EQ(c.width, video.nWidth);
    EXPECT_EQ(c.height, video.nHeight);
    EXPECT_DOUBLE_EQ(25.0, double{video.dFrameRate});
    EXPECT_STREQ(c.codec[0] != '\0' ? c.codec : "left", video.szCodec);
    if (c.filter == nullptr) {
        EXPECT_EQ(nullptr, reader.FilterName());
    } else {
        EXPECT_STREQ(c.filter, reader.FilterName());
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, FileFlvCodec,
                         ::testing::Values(CodecCase{"H264Flv", NamedH264Aac, "h264", "h264_mp4toannexb", 160, 120},
                                           CodecCase{"H265Flv", H265Flv, "h265", "hevc_mp4toannexb", 160, 120},
                                           CodecCase{"H265Mkv", H265Mkv, "h265", "hevc_mp4toannexb", 160, 120},
                                           CodecCase{"H265Ts", H265Ts, "h265", "hevc_mp4toannexb", 160, 120},
                                           CodecCase{"Mpeg4Flv", RecorderMpeg4Flv, "mpeg4", "mpeg4_unpack_bframes", 320,
                                                     240},
                                           CodecCase{"Mpeg4Mkv", Mpeg4Mkv, "mpeg4", "mpeg4_unpack_bframes", 160, 120},
                                           CodecCase{"MjpegMkv", Mjpeg, "", nullptr, 64, 48},
                                           CodecCase{"H264Alaw", Alaw, "h264", "h264_mp4toannexb", 160, 120}),
                         [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

struct AudioCase {
    const char* encoder;
    uint32_t sampleFormat;  // FFmpeg's number of the decoded format
    uint32_t sampleRate;
};

class FileFlvAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P(FileFlvAudio, ParametersDescribeTheStoredStream) {
    const std::string path = H264With(GetParam().encoder);
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    EXPECT_TRUE(reader.HasAudioDecoder());
    AudioParam audio{};
    reader.GetAudioParam(&audio);
    EXPECT_EQ(16u, audio.nBitsPerSample);
    EXPECT_EQ(GetParam().sampleFormat, audio.nSampleFormat);
    EXPECT_EQ(1u, audio.nChannels);
    EXPECT_EQ(GetParam().sampleRate, audio.nSampleRate);
    EXPECT_EQ(4000u, audio.nExtra);
}

// Sample formats: 1 s16, 8 fltp. The FLV demuxer knows the format of its
// uncompressed codecs only; compressed ones report what the decoder found.
INSTANTIATE_TEST_SUITE_P(Encoders, FileFlvAudio,
                         ::testing::Values(AudioCase{"aac", 8, 22050}, AudioCase{"pcm_alaw", 1, 8000},
                                           AudioCase{"adpcm_swf", 1, 22050}, AudioCase{"libmp3lame", 8, 22050}),
                         [](const ::testing::TestParamInfo<AudioCase>& info) {
                             return std::string(info.param.encoder);
                         });

TEST(FileFlvOpen, QueriesOnAReaderThatIsNotOpenWriteNothing) {
    CFileFLV reader;
    VideoParam video;
    std::memset(&video, 0x5A, sizeof video);
    const VideoParam before = video;
    reader.GetVideoParam(&video);
    reader.GetVideoParam(nullptr);
    EXPECT_EQ(0, std::memcmp(&before, &video, sizeof video));
    AudioParam audio;
    std::memset(&audio, 0x5A, sizeof audio);
    const AudioParam audioBefore = audio;
    reader.GetAudioParam(&audio);
    reader.GetAudioParam(nullptr);
    EXPECT_EQ(0, std::memcmp(&audioBefore, &audio, sizeof audio));
}

TEST(FileFlvOpen, CloseAnswersOneWhenNothingIsOpen) {
    CFileFLV never;
    EXPECT_EQ(1, never.Close());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(NamedH264Aac().c_str(), 0, 0, 0, 0));
    EXPECT_EQ(0, reader.Close());
    EXPECT_EQ(1, reader.Close());
    EXPECT_EQ(kNamedStartUs, uint64_t{reader.m_fileInfo.nStartTime});  // information stays after closing
    FrameInfo frame{};
    EXPECT_EQ(1, reader.ReadFrame(&frame, nullptr));
}

struct DurationCase {
    const char* name;
    std::string (*make)();
    int32_t duration;
};

std::string Video3000() { return VideoOnlyFlv(3.0); }
std::string Video3200() { return VideoOnlyFlv(3.2); }

// A short Matroska or MP4 recording of 1.6 s whose container states another
// duration (as a writer stopped before it updated its header does): the
// header's duration field is rewritten in place, found after its marker.
std::string ShortStating(const std::string& format, const std::string& marker, size_t nOffset,
                         const std::string& value) {
    RecordingOptions options;
    options.format = format;
    options.audioCodec = "";
    options.seconds = 1.6;
    const std::string made = Recording("short_1600ms." + format, options);
    if (made.empty()) return "";
    std::ifstream in(made, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find(marker);
    if (at == std::string::npos || at + nOffset + value.size() > bytes.size()) return "";
    bytes.replace(at + nOffset, value.size(), value);
    const std::string path = made + ".stating_more." + format;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
// Matroska's Duration element (0x4489, an 8-byte float of milliseconds):
// 2500.0.
std::string ShortMkvStating2500() {
    return ShortStating("matroska", std::string("\x44\x89\x88", 3), 3, std::string("\x40\xA3\x88\0\0\0\0\0", 8));
}
// The duration of MP4's movie header (version 0: after version and flags,
// two times and the time scale of 1000): 2500.
std::string ShortMp4Stating2500() {
    return ShortStating("mp4", "mvhd", 4 + 4 + 8, std::string("\0\0\x03\xE8\0\0\x09\xC4", 8));
}

class FileFlvDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(FileFlvDuration, MeasuredOrTakenFromTheContainer) {
    const std::string path = GetParam().make();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    EXPECT_EQ(GetParam().duration, reader.m_fileInfo.nDuration);
}

// Healthy files report what their container states (3.0 s and 3.2 s here),
// and short ones that state 2.5 s for 1.6 s of packets report the packets,
// which their packets agree with: first frame to the end of the last. The
// absolute Matroska file's duration counts from 1970 and overflows 32-bit
// milliseconds: it is measured, rewinding by time because Matroska cannot
// seek by byte, to the end of its last frame.
INSTANTIATE_TEST_SUITE_P(
    Files, FileFlvDuration,
    ::testing::Values(DurationCase{"Exactly3000", Video3000, 3000}, DurationCase{"Above3001", Video3200, 3200},
                      DurationCase{"AbsoluteMkv", AbsoluteMkv, 2000}, DurationCase{"H265Ts", H265Ts, 2000},
                      DurationCase{"ShortMkvStatingMore", ShortMkvStating2500, 1600},
                      DurationCase{"ShortMp4StatingMore", ShortMp4Stating2500, 1600}),
    [](const ::testing::TestParamInfo<DurationCase>& info) { return std::string(info.param.name); });

TEST(FileFlvOpen, AbsoluteStreamTimesGiveTheStart) {
    const std::string path = AbsoluteMkv();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    const OpenFileInfo& info = reader.m_fileInfo;
    EXPECT_EQ(0, info.bNameParsed);
    EXPECT_EQ(1600000000000000u, uint64_t{info.nStartTime});
    EXPECT_EQ(uint64_t{info.nStartTime} + 2000000u, uint64_t{info.nEndTime});
    // 1600000000 s is 2020-09-13 12:26:40 UTC.
    EXPECT_EQ(2020, info.stStart.wYear);
    EXPECT_EQ(9, info.stStart.wMonth);
    EXPECT_EQ(13, info.stStart.wDay);
    EXPECT_EQ(12, info.stStart.wHour);
    EXPECT_EQ(26, info.stStart.wMinute);
    EXPECT_EQ(40, info.stStart.wSecond);
    EXPECT_FALSE(reader.IsRelativeTime());
}

// An MP4 of a phone with a cover picture: the picture is a video stream of
// its own (after the recording's), never the one played.
TEST(FileFlvOpen, ACoverPictureIsNotTheVideo) {
    TempDir folder;
    const std::string video = PlainH264Aac();
    const std::string cover = folder / "cover.png";
    const std::string path = folder / "with_cover.mp4";
    ASSERT_FALSE(video.empty());
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i color=red:size=32x32 -frames:v 1 '" + cover + "'"));
    ASSERT_TRUE(RunFfmpeg("-i '" + video + "' -i '" + cover +
                          "' -map 0 -map 1 -c copy -disposition:v:1 attached_pic -f mp4 '" + path + "'"));
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    VideoParam videoParam{};
    reader.GetVideoParam(&videoParam);
    EXPECT_EQ(160u, uint32_t{videoParam.nWidth});
    EXPECT_EQ(120u, uint32_t{videoParam.nHeight});
    EXPECT_STREQ("h264", videoParam.szCodec);
}

TEST(FileFlvOpen, AudioOnlyFails) {
    const std::string path = AudioOnlyFlv();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    EXPECT_EQ(1, reader.Open(path.c_str(), 0, 0, 0, 0));
}

}  // namespace
