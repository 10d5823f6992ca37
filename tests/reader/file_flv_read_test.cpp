// Frame reading: Annex B video, decoded pictures, resampled audio, other
// streams, and the time of every frame.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "reader/file_flv.h"

extern "C" {
#include <libavcodec/avcodec.h>
}
#include "common/shell_command.h"
#include "common/temp_dir.h"
#include "reader_test_support.h"

namespace {

std::vector<const FrameCopy*> VideoFrames(const std::vector<FrameCopy>& frames) {
    std::vector<const FrameCopy*> video;
    for (const FrameCopy& frame : frames) {
        if (IsVideo(frame.info)) video.push_back(&frame);
    }
    return video;
}

std::vector<int16_t> AudioSamples(const std::vector<FrameCopy>& frames) {
    std::vector<int16_t> samples;
    for (const FrameCopy& frame : frames) {
        if (frame.info.nFrameType != ZAZAVO_FRAME_AUDIO) continue;
        const size_t count = frame.data.size() / 2;
        const size_t start = samples.size();
        samples.resize(start + count);
        if (count > 0) std::memcpy(&samples[start], frame.data.data(), count * 2);
    }
    return samples;
}

TEST(FileFlvRead, H264AacToTheEnd) {
    const std::string path = NamedH264Aac();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    int last = 0;
    const std::vector<FrameCopy> frames = ReadToEnd(reader, &last);
    EXPECT_EQ(1, last);

    const std::vector<const FrameCopy*> video = VideoFrames(frames);
    ASSERT_EQ(50u, video.size());
    for (size_t i = 0; i < video.size(); ++i) {
        const FrameCopy& frame = *video[i];
        SCOPED_TRACE(i);
        // A key frame every 12 frames; the filter gives each its parameter sets.
        EXPECT_EQ(i % 12 == 0 ? ZAZAVO_FRAME_VIDEO_KEY : ZAZAVO_FRAME_VIDEO, frame.info.nFrameType);
        EXPECT_TRUE(HasStartCode(frame));
        EXPECT_EQ(frame.info.nDataLen, frame.data.size());
        EXPECT_EQ(kNamedStartUs + i * 40000, uint64_t{frame.info.nTimeStamp});
    }
    size_t audioFrames = 0;
    for (const FrameCopy& frame : frames) {
        if (frame.info.nFrameType != ZAZAVO_FRAME_AUDIO) continue;
        ++audioFrames;
        EXPECT_EQ(static_cast<uint32_t>(ZAZAVO_DATA_PCM16), frame.info.nDataFormat);
        EXPECT_EQ(0u, frame.info.nDataLen % 2);
        EXPECT_GE(uint64_t{frame.info.nTimeStamp}, kNamedStartUs);  // the last video frame's time
    }
    EXPECT_GT(audioFrames, 0u);
    EXPECT_EQ(frames.size(), video.size() + audioFrames);
    EXPECT_TRUE(reader.IsRelativeTime());
}

TEST(FileFlvRead, FirstVideoFrameCarriesTheStartTime) {
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(NamedH264Aac().c_str(), 0, 0, 0, 0));
    FrameInfo frame{};
    ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr));
    EXPECT_EQ(ZAZAVO_FRAME_VIDEO_KEY, frame.nFrameType);
    EXPECT_EQ(uint64_t{reader.m_fileInfo.nStartTime}, uint64_t{frame.nTimeStamp});
    EXPECT_EQ(kNamedStartUs, uint64_t{frame.nTimeStamp});
}

TEST(FileFlvRead, ATimeLeftInTheRecordStaysAndBecomesThePosition) {
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(NamedH264Aac().c_str(), 0, 0, 0, 0));
    // Read up to the first audio frame, giving it a time of our own.
    for (int i = 0; i < 20; ++i) {
        FrameInfo frame{};
        frame.nTimeStamp = 123456789;
        ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr));
        if (frame.nFrameType == ZAZAVO_FRAME_AUDIO) {
            EXPECT_EQ(123456789u, uint64_t{frame.nTimeStamp});
            EXPECT_EQ(123456789u, reader.CurrentPosition());
            return;
        }
    }
    FAIL() << "no audio frame";
}

class FileFlvReadAudio : public ::testing::TestWithParam<const char*> {};

// Whatever the stored audio, the PCM is 8000 Hz mono: 2 s of a 440 Hz tone
// gives about 16000 samples (and the encoders' priming) and 2 x 440 sign
// changes a second.
TEST_P(FileFlvReadAudio, ResampledTo8000HzMono) {
    const std::string path = H264With(GetParam());
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    const std::vector<FrameCopy> frames = ReadToEnd(reader);
    for (const FrameCopy& frame : frames) {
        if (frame.info.nFrameType == ZAZAVO_FRAME_AUDIO) {
            EXPECT_EQ(0u, frame.info.nDataLen % 2);
        }
    }
    const std::vector<int16_t> samples = AudioSamples(frames);
    EXPECT_NEAR(16000.0, static_cast<double>(samples.size()), 800.0);
    const double seconds = samples.size() / 8000.0;
    EXPECT_NEAR(880.0, CountZeroCrossings(samples) / seconds, 30.0);
    EXPECT_EQ(50u, VideoFrames(frames).size());
}

INSTANTIATE_TEST_SUITE_P(Encoders, FileFlvReadAudio, ::testing::Values("aac", "pcm_alaw", "adpcm_swf", "libmp3lame"));

// At the end of the file the audio decoder and the resampler give what they
// still hold: the PCM is every sample that the ffmpeg tool resamples to
// 8000 Hz mono, to the last one.
TEST_P(FileFlvReadAudio, EverySampleToTheEnd) {
    const std::string path = H264With(GetParam());
    ASSERT_FALSE(path.empty());
    const long long expected = FfmpegPcmSampleCount(path);
    ASSERT_GT(expected, 0) << "ffmpeg could not resample the audio";
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    EXPECT_EQ(expected, static_cast<long long>(AudioSamples(ReadToEnd(reader)).size()));
    // After a rewind the end is drained again.
    ASSERT_EQ(0, reader.SeekBegin());
    EXPECT_EQ(expected, static_cast<long long>(AudioSamples(ReadToEnd(reader)).size()));
}

// Silent 16-bit PCM in 64 KB tags is mostly zeros: a zero-filled tail after
// it (a preallocated file) must not be found inside the silence. With and
// without such a tail, every sample is read and the duration is the whole
// minute.
TEST(FileFlvRead, SilenceIsNoZeroFilledTail) {
    TempDir dir;
    const std::string path = dir / "silent.flv";
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=5 -f lavfi -i "
        "anullsrc=r=44100:cl=stereo -t 60 -af asetnsamples=n=16384 -c:v libx264 -c:a pcm_s16le "
        "-f flv '" +
        path + "'";
    ASSERT_EQ(0, RunShellCommand(command));
    const long long expected = FfmpegPcmSampleCount(path);
    ASSERT_GT(expected, 400000);
    const std::string withZeros = dir / "silent_zeros.flv";
    std::filesystem::copy_file(path, withZeros);
    std::filesystem::resize_file(withZeros, std::filesystem::file_size(path) + 32768);
    for (const std::string& file : {path, withZeros}) {
        SCOPED_TRACE(file);
        CFileFLV reader;
        ASSERT_EQ(0, reader.Open(file.c_str(), 0, 0, 0, 0));
        EXPECT_EQ(60400, reader.m_fileInfo.nDuration);
        const std::vector<FrameCopy> frames = ReadToEnd(reader);
        EXPECT_EQ(300u, VideoFrames(frames).size());
        EXPECT_EQ(expected, static_cast<long long>(AudioSamples(frames).size()));
    }
}

// A recorder's preallocated file: the recording, then zeros to 32 MiB. The
// reader finds where the data ends, so opening and reading to the end read
// the recording and a few blocks of the zeros rather than all of them, and
// the answers are those of the recording alone.
TEST(FileFlvRead, ZeroFilledTailIsNotRead) {
    TempDir dir;
    const std::string path = NamedH264Aac();
    ASSERT_FALSE(path.empty());
    const std::string withZeros = dir / kNamedFile;
    std::filesystem::copy_file(path, withZeros);
    std::filesystem::resize_file(withZeros, 32 << 20);  // sparse: cheap to make

    CFileFLV plain;
    ASSERT_EQ(0, plain.Open(path.c_str(), 0, 0, 0, 0));
    const std::vector<FrameCopy> expected = ReadToEnd(plain);
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(withZeros.c_str(), 0, 0, 0, 0));
    EXPECT_EQ(plain.m_fileInfo.nDuration, reader.m_fileInfo.nDuration);
    const std::vector<FrameCopy> frames = ReadToEnd(reader);
    ASSERT_EQ(expected.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(uint64_t{expected[i].info.nTimeStamp}, uint64_t{frames[i].info.nTimeStamp}) << i;
        EXPECT_EQ(expected[i].data, frames[i].data) << i;
    }
    // Opening reads the recording's start and end more than once (450 KB
    // here); without the data's end found it reads 76 MB of zeros.
    EXPECT_LE(reader.Input().BytesRead(), uint64_t{1} << 20);
    CFileFLV info{CFileFLV::InfoOnly{}};
    ASSERT_EQ(0, info.OpenForInfo(withZeros.c_str(), 0));
    EXPECT_EQ(plain.m_fileInfo.nDuration, info.m_fileInfo.nDuration);
    EXPECT_LE(info.Input().BytesRead(), uint64_t{1} << 20);
}

TEST(FileFlvRead, BytesBehindEveryPayloadAreZero) {
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(NamedH264Aac().c_str(), 0, 0, 0, 0));
    size_t largest = 0;
    for (int i = 0; i < 200; ++i) {
        FrameInfo frame{};
        if (reader.ReadFrame(&frame, nullptr) != 0) break;
        if (frame.pData == nullptr) continue;
        // Every earlier payload was shorter than this, so this covers them all.
        for (size_t at = frame.nDataLen; at < largest; ++at) {
            ASSERT_EQ(0, frame.pData[at]) << "frame " << i << " byte " << at;
        }
        largest = std::max<size_t>(largest, frame.nDataLen);
    }
    EXPECT_GT(largest, 1000u);
}

struct PictureCase {
    const char* name;
    std::string (*make)();
    uint32_t width;
    uint32_t height;
    const char* pixelFormat;  // what the decoder gives
    uint32_t chromaStepX;     // decoded chroma samples per delivered one
    uint32_t chromaStepY;
};

std::string Mjpeg64x48() { return MjpegMkv(64, 48); }
std::string Mjpeg63x47() { return MjpegMkv(63, 47); }
std::string Mjpeg422() { return MjpegMkv(64, 48, "yuvj422p"); }
std::string Mjpeg444() { return MjpegMkv(63, 47, "yuvj444p"); }
std::string Flv1Large() { return Flv1(2048, 1536); }

class FileFlvPictures : public ::testing::TestWithParam<PictureCase> {};

// Without a filter the video is decoded: planar 4:2:0, rows back to back,
// luma w*h, then w/2 x h/2 of each chroma plane placed as the host expects
// (row r of a plane at (r*w)/2). Chroma with less subsampling is picked
// every other sample and row.
TEST_P(FileFlvPictures, DecodedYuv420) {
    const PictureCase& c = GetParam();
    const std::string path = c.make();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    EXPECT_EQ(nullptr, reader.FilterName());
    const std::vector<FrameCopy> frames = ReadToEnd(reader);
    ASSERT_EQ(10u, frames.size());
    const uint32_t w = c.width;
    const uint32_t h = c.height;
    for (const FrameCopy& frame : frames) {
        EXPECT_TRUE(frame.info.nFrameType == ZAZAVO_FRAME_PICTURE_KEY || frame.info.nFrameType == ZAZAVO_FRAME_PICTURE);
        EXPECT_EQ(static_cast<uint32_t>(ZAZAVO_DATA_YUV420), frame.info.nDataFormat);
        EXPECT_EQ(w, frame.info.nWidth);
        EXPECT_EQ(h, frame.info.nHeight);
        EXPECT_EQ(w * h + (w * h) / 2, frame.info.nDataLen);
    }
    EXPECT_EQ(ZAZAVO_FRAME_PICTURE_KEY, frames[0].info.nFrameType);

    const std::vector<uint8_t> expected = FirstPicture(path, c.pixelFormat);
    // The raw picture's chroma planes: cw x ch each, rounded up.
    const uint32_t cw = (w + 2 / c.chromaStepX - 1) / (2 / c.chromaStepX);
    const uint32_t ch = (h + 2 / c.chromaStepY - 1) / (2 / c.chromaStepY);
    ASSERT_EQ(w * h + 2 * cw * ch, expected.size());
    const std::vector<uint8_t>& got = frames[0].data;
    EXPECT_EQ(0, std::memcmp(got.data(), expected.data(), w * h)) << "luma";
    for (uint32_t r = 0; r < h / 2; ++r) {
        for (uint32_t x = 0; x < w / 2; ++x) {
            const size_t source = w * h + (r * c.chromaStepY) * cw + x * c.chromaStepX;
            ASSERT_EQ(expected[source], got[w * h + (r * w) / 2 + x]) << "U " << x << "," << r;
            ASSERT_EQ(expected[source + cw * ch], got[w * h + (w * h) / 4 + (r * w) / 2 + x]) << "V " << x << "," << r;
        }
    }
    if (w * h * 3 / 2 > FRAME_BUFFER_SIZE) {
        EXPECT_GE(reader.FrameBufferSize(), w * h * 3 / 2);
    }
}

// The 2048x1536 picture (4.7 MB) does not fit the 4 MiB buffer, which grows.
INSTANTIATE_TEST_SUITE_P(Sizes, FileFlvPictures,
                         ::testing::Values(PictureCase{"Mjpeg64x48", Mjpeg64x48, 64, 48, "yuvj420p", 1, 1},
                                           PictureCase{"MjpegOdd63x47", Mjpeg63x47, 63, 47, "yuvj420p", 1, 1},
                                           PictureCase{"Mjpeg422", Mjpeg422, 64, 48, "yuvj422p", 1, 2},
                                           PictureCase{"Mjpeg444Odd", Mjpeg444, 63, 47, "yuvj444p", 2, 2},
                                           PictureCase{"Flv1Above4MiB", Flv1Large, 2048, 1536, "yuv420p", 1, 1}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             return std::string(info.param.name);
                         });

struct DecodedCase {
    const char* name;
    RecordingOptions options;
    size_t pictures;  // what FFmpeg's decoder gives: one picture a packet
};

RecordingOptions DecodedOptions(const char* format, const char* codec, std::vector<std::string> extraArgs) {
    RecordingOptions options;
    options.format = format;
    options.videoCodec = codec;
    options.audioCodec = "";
    options.seconds = 1.0;
    options.extraArgs = std::move(extraArgs);
    return options;
}

class FileFlvDecoded : public ::testing::TestWithParam<DecodedCase> {};

// A packet that the decoder answers with no picture (a decoder with delay
// filling up) gives the host no picture record either: the pictures are
// exactly those the decoder gives, each with its payload, the last ones
// drained at the end.
TEST_P(FileFlvDecoded, EveryPictureOnceAndNoneInvented) {
    const DecodedCase& c = GetParam();
    const std::string path =
        Recording(std::string(c.name) + (c.options.format == "mpegts" ? ".ts" : ".flv"), c.options);
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    const std::vector<FrameCopy> frames = ReadToEnd(reader);
    const std::vector<const FrameCopy*> pictures = VideoFrames(frames);
    ASSERT_EQ(c.pictures, pictures.size());
    for (const FrameCopy* picture : pictures) {
        EXPECT_EQ(160u * 120u * 3u / 2u, picture->info.nDataLen) << picture->info.nTimeStamp;
    }
    EXPECT_EQ(ZAZAVO_FRAME_PICTURE_KEY, pictures.front()->info.nFrameType);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, FileFlvDecoded,
    ::testing::Values(DecodedCase{"Mpeg2BFrames", DecodedOptions("mpegts", "mpeg2video", {"-bf", "2"}), 25},
                      DecodedCase{"Flv1", DecodedOptions("flv", "flv", {}), 25}),
    [](const ::testing::TestParamInfo<DecodedCase>& info) { return std::string(info.param.name); });

// Screen Video decodes to packed RGB: its pictures are delivered as 4:2:0
// like every other, and a picture from a key packet is a key picture, so
// that a file of one frame has a key frame to step to.
TEST(FileFlvRead, ScreenVideoIsAKeyPictureInYuv) {
    if (avcodec_find_decoder(AV_CODEC_ID_FLASHSV) == nullptr) GTEST_SKIP() << "this FFmpeg decodes no Screen Video";
    RecordingOptions options = DecodedOptions("flv", "flashsv", {"-frames:v", "1"});
    options.videoSource = "testsrc";
    options.width = 128;
    options.height = 128;
    const std::string path = Recording("02_7_0_0_2020010112300500.flv", options);
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    const std::vector<FrameCopy> frames = ReadToEnd(reader);
    ASSERT_EQ(1u, frames.size());
    const FrameCopy& picture = frames[0];
    EXPECT_EQ(ZAZAVO_FRAME_PICTURE_KEY, picture.info.nFrameType);
    ASSERT_EQ(128u * 128u * 3u / 2u, picture.data.size());
    const std::vector<uint8_t> expected = FirstPicture(path, "yuv420p");
    ASSERT_EQ(picture.data.size(), expected.size());
    for (size_t i = 0; i < 128u * 128u; ++i) {
        ASSERT_NEAR(expected[i], picture.data[i], 2) << "luma " << i;
    }
    // A seek to the start finds it as a key frame.
    ASSERT_EQ(0, reader.SeekIFrame(kNamedStartUs, 0));
    FrameInfo key{};
    ASSERT_EQ(0, reader.ReadFrame(&key, nullptr));
    EXPECT_EQ(ZAZAVO_FRAME_PICTURE_KEY, key.nFrameType);
    EXPECT_EQ(kNamedStartUs, uint64_t{key.nTimeStamp});
}

TEST(FileFlvRead, SubtitlePacketsArriveUnchanged) {
    const std::string path = SubtitlesMkv();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    std::vector<std::string> texts;
    for (const FrameCopy& frame : ReadToEnd(reader)) {
        if (frame.info.nFrameType != ZAZAVO_FRAME_OTHER) continue;
        EXPECT_EQ(0u, frame.info.nDataFormat);  // not written for other streams
        texts.emplace_back(frame.data.begin(), frame.data.end());
    }
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), texts);
}

TEST(FileFlvRead, AbsoluteTimesAreKept) {
    const std::string path = AbsoluteMkv();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    const std::vector<FrameCopy> frames = ReadToEnd(reader);
    const std::vector<const FrameCopy*> video = VideoFrames(frames);
    ASSERT_EQ(50u, video.size());
    EXPECT_EQ(1600000000000000u, uint64_t{video[0]->info.nTimeStamp});
    EXPECT_EQ(1600000000000000u + 49 * 40000, uint64_t{video[49]->info.nTimeStamp});
    EXPECT_FALSE(reader.IsRelativeTime());
}

// A recorder whose clock was reset names its recording 1970-01-01 00:00:02,
// and its packets count from 0: every packet is moved onto the start time,
// also those whose own time is past it, so the frames keep their order, the
// last one falls within the file's information, and seeks reach the end.
TEST(FileFlvRead, RecordingDatedNearTheEpochKeepsItsOrder) {
    RecordingOptions options;
    options.seconds = 4.0;
    const std::string path = Recording("02_1_0_0_1970010100000200.flv", options);
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    const uint64_t nStart = reader.m_fileInfo.nStartTime;
    ASSERT_EQ(2000000u, nStart);
    const std::vector<FrameCopy> frames = ReadToEnd(reader);
    const std::vector<const FrameCopy*> video = VideoFrames(frames);
    ASSERT_EQ(100u, video.size());
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(nStart + i * 40000, uint64_t{video[i]->info.nTimeStamp}) << i;
    }
    EXPECT_LE(uint64_t{video.back()->info.nTimeStamp}, uint64_t{reader.m_fileInfo.nEndTime});
    ASSERT_EQ(0, reader.SeekIFrame(nStart + 3000000, 0));
    FrameInfo frame{};
    do {
        frame = FrameInfo{};
        ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr));
    } while (!IsVideo(frame));
    EXPECT_EQ(nStart + 3360000, uint64_t{frame.nTimeStamp}) << "the first key frame at or after 3 s";
}

TEST(FileFlvRead, PacketsWithoutTimeFollowTheFrameRate) {
    RecordingOptions options;
    options.format = "h264";
    options.audioCodec = "";
    options.seconds = 0.4;
    const std::string path = Recording("02_3_0_0_2020010112300500.h264", options);
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    ASSERT_EQ(kNamedStartUs, reader.CurrentPosition());
    const std::vector<FrameCopy> frames = ReadToEnd(reader);
    ASSERT_EQ(10u, frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(kNamedStartUs + (i + 1) * 40000, uint64_t{frames[i].info.nTimeStamp}) << i;
        EXPECT_TRUE(HasStartCode(frames[i]));
    }
}

struct AnnexBCase {
    const char* name;
    std::string (*make)();
    size_t frames;
};

class FileFlvAnnexB : public ::testing::TestWithParam<AnnexBCase> {};

TEST_P(FileFlvAnnexB, FilteredFramesStartWithAStartCode) {
    const std::string path = GetParam().make();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    const std::vector<FrameCopy> frames = ReadToEnd(reader);
    const std::vector<const FrameCopy*> video = VideoFrames(frames);
    ASSERT_EQ(GetParam().frames, video.size());
    EXPECT_EQ(ZAZAVO_FRAME_VIDEO_KEY, video[0]->info.nFrameType);
    size_t keys = 0;
    for (const FrameCopy* frame : video) {
        EXPECT_TRUE(HasStartCode(*frame));
        if (IsKey(frame->info)) ++keys;
    }
    EXPECT_EQ(5u, keys);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FileFlvAnnexB,
                         ::testing::Values(AnnexBCase{"H265Mkv", H265Mkv, 50}, AnnexBCase{"H265Ts", H265Ts, 50},
                                           AnnexBCase{"Mpeg4Mkv", Mpeg4Mkv, 50}),
                         [](const ::testing::TestParamInfo<AnnexBCase>& info) { return std::string(info.param.name); });

// FFmpeg's FLV demuxer opens a new stream for every MPEG-4 part 2 packet it
// reads back; the reader must simply survive it.
TEST(FileFlvRead, Mpeg4InFlvReadsWithoutHarm) {
    const std::string path = Mpeg4Flv();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    if (reader.Open(path.c_str(), 0, 0, 0, 0) != 0) return;
    int last = 0;
    ReadToEnd(reader, &last);
    EXPECT_EQ(1, last);
}

TEST(FileFlvRead, NullRecordAnswersOne) {
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(NamedH264Aac().c_str(), 0, 0, 0, 0));
    EXPECT_EQ(1, reader.ReadFrame(nullptr, nullptr));
}

}  // namespace
