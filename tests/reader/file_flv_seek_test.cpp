// Seeking: rewinding, seeking to a key frame by time, and key-frame steps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "reader/file_flv.h"
#include "reader_test_support.h"

namespace {

// Key frames of the stepping recordings: every 2 frames at 25 fps, 10 frames.
constexpr uint64_t kKeySpacingUs = 80000;
constexpr int kKeyFrames = 5;
constexpr size_t kFrames = 10;

// A step must end promptly, also when it fails.
template <typename Step>
int Timed(Step step, double* pSeconds) {
    const auto start = std::chrono::steady_clock::now();
    const int result = step();
    *pSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

struct SeekCase {
    const char* name;
    std::string (*make)();
};

// A named FLV recording (relative times from 0 moved onto the start from its
// name) and a Matroska one with absolute times (rewound by time).
class FileFlvSeek : public ::testing::TestWithParam<SeekCase> {
protected:
    void SetUp() override {
        const std::string path = GetParam().make();
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(0, reader_.Open(path.c_str(), 0, 0, 0, 0));
        start_ = reader_.m_fileInfo.nStartTime;
        ASSERT_GT(start_, 0u);
    }

    FrameInfo ReadVideo() {
        for (int i = 0; i < 100; ++i) {
            FrameInfo frame{};
            if (reader_.ReadFrame(&frame, nullptr) != 0) break;
            if (IsVideo(frame)) return frame;
        }
        ADD_FAILURE() << "no video frame";
        return FrameInfo{};
    }

    uint64_t KeyTime(int index) const { return start_ + index * kKeySpacingUs; }

    CFileFLV reader_;
    uint64_t start_ = 0;
};

TEST_P(FileFlvSeek, SeekBeginRewindsToTheFirstFrame) {
    ReadToEnd(reader_);
    EXPECT_EQ(0, reader_.SeekBegin());
    EXPECT_EQ(start_, reader_.CurrentPosition());
    const FrameInfo first = ReadVideo();
    EXPECT_EQ(ZAZAVO_FRAME_VIDEO_KEY, first.nFrameType);
    EXPECT_EQ(start_, uint64_t{first.nTimeStamp});
    // And the whole recording can be read again.
    ASSERT_EQ(0, reader_.SeekBegin());
    size_t video = 0;
    for (const FrameCopy& frame : ReadToEnd(reader_)) video += IsVideo(frame.info) ? 1 : 0;
    EXPECT_EQ(kFrames, video);
}

TEST_P(FileFlvSeek, SeekToAKeyFrameTime) {
    ReadVideo();
    const uint64_t target = KeyTime(2);
    EXPECT_EQ(static_cast<int64_t>(target), reader_.SeekIFrameAndGetPts(static_cast<int64_t>(target)));
    EXPECT_EQ(target, reader_.CurrentPosition());
    const FrameInfo frame = ReadVideo();
    EXPECT_EQ(ZAZAVO_FRAME_VIDEO_KEY, frame.nFrameType);
    EXPECT_EQ(target, uint64_t{frame.nTimeStamp});
}

TEST_P(FileFlvSeek, SeekBetweenKeyFramesAnswersTheTimeAskedFor) {
    ReadVideo();
    const uint64_t target = start_ + 100000;
    EXPECT_EQ(static_cast<int64_t>(target), reader_.SeekIFrameAndGetPts(static_cast<int64_t>(target)));
    EXPECT_EQ(target, reader_.CurrentPosition());
    const FrameInfo frame = ReadVideo();
    EXPECT_EQ(ZAZAVO_FRAME_VIDEO_KEY, frame.nFrameType);
    const bool isAKeyTime = (frame.nTimeStamp - start_) % kKeySpacingUs == 0;
    EXPECT_TRUE(isAKeyTime) << uint64_t{frame.nTimeStamp} - start_;
}

TEST_P(FileFlvSeek, SeekBeyondTheEndFails) {
    ReadVideo();
    const uint64_t position = reader_.CurrentPosition();
    const int64_t target = static_cast<int64_t>(start_ + 1000000);
    EXPECT_EQ(0, reader_.SeekIFrameAndGetPts(target));
    EXPECT_EQ(1, reader_.SeekIFrame(static_cast<uint64_t>(target), 0));
    EXPECT_EQ(position, reader_.CurrentPosition());
    // Times from 2^63 on are past every recording, not negative times.
    for (const uint64_t nFar : {uint64_t{1} << 63, ~uint64_t{0}, (uint64_t{1} << 63) + start_}) {
        EXPECT_EQ(1, ZAZAVO_FESeekIFrame(&reader_, nFar)) << nFar;
        EXPECT_EQ(position, reader_.CurrentPosition()) << nFar;
    }
}

TEST_P(FileFlvSeek, ForwardStepsVisitEveryKeyFrameThenAnswerOne) {
    ASSERT_EQ(start_, uint64_t{ReadVideo().nTimeStamp});
    for (int key = 1; key < kKeyFrames; ++key) {
        FrameInfo frame{};
        FrameInfo second;
        std::memset(&second, 0x77, sizeof second);
        const FrameInfo marked = second;
        ASSERT_EQ(0, reader_.ForwardIFrame(&frame, &second)) << key;
        EXPECT_EQ(0, std::memcmp(&marked, &second, sizeof second));
        EXPECT_EQ(ZAZAVO_FRAME_VIDEO_KEY, frame.nFrameType);
        EXPECT_EQ(KeyTime(key), uint64_t{frame.nTimeStamp});
        EXPECT_NE(nullptr, static_cast<uint8_t*>(frame.pData));
        EXPECT_EQ(KeyTime(key), reader_.CurrentPosition());
    }
    FrameInfo frame{};
    double seconds = 0;
    EXPECT_EQ(1, Timed([&] { return reader_.ForwardIFrame(&frame, nullptr); }, &seconds));
    EXPECT_LT(seconds, 1.0);
}

TEST_P(FileFlvSeek, BackwardStepsVisitEveryKeyFrameThenAnswerOnePromptly) {
    ASSERT_EQ(0, reader_.SeekIFrame(KeyTime(kKeyFrames - 1), 0));
    ASSERT_EQ(KeyTime(kKeyFrames - 1), uint64_t{ReadVideo().nTimeStamp});
    for (int key = kKeyFrames - 2; key >= 0; --key) {
        FrameInfo frame{};
        double seconds = 0;
        ASSERT_EQ(0, Timed([&] { return reader_.BackwardIFrame(&frame, nullptr); }, &seconds)) << key;
        EXPECT_EQ(ZAZAVO_FRAME_VIDEO_KEY, frame.nFrameType);
        EXPECT_EQ(KeyTime(key), uint64_t{frame.nTimeStamp});
        EXPECT_LT(seconds, 2.0);
    }
    // From the first key frame there is nothing earlier.
    FrameInfo frame{};
    double seconds = 0;
    EXPECT_EQ(1, Timed([&] { return reader_.BackwardIFrame(&frame, nullptr); }, &seconds));
    EXPECT_LT(seconds, 0.5);
}

TEST_P(FileFlvSeek, BackwardFromBetweenKeyFramesFindsTheOneBefore) {
    // Read up to the frame after the second key frame.
    FrameInfo frame{};
    while (frame.nTimeStamp != KeyTime(1) + 40000) frame = ReadVideo();
    FrameInfo found{};
    ASSERT_EQ(0, reader_.BackwardIFrame(&found, nullptr));
    EXPECT_EQ(KeyTime(1), uint64_t{found.nTimeStamp});
    // The frame right after the first key frame steps back to it.
    ASSERT_EQ(0, reader_.SeekBegin());
    ReadVideo();
    ASSERT_EQ(start_ + 40000, uint64_t{ReadVideo().nTimeStamp});
    ASSERT_EQ(0, reader_.BackwardIFrame(&found, nullptr));
    EXPECT_EQ(start_, uint64_t{found.nTimeStamp});
}

INSTANTIATE_TEST_SUITE_P(Files, FileFlvSeek,
                         ::testing::Values(SeekCase{"NamedFlv", SteppingFlv}, SeekCase{"AbsoluteMkv", SteppingMkv}),
                         [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

// A reader whose position is still 0 (no start time from the name, nothing
// read yet) has nothing to step from: it answers 1 and reads nothing.
TEST(FileFlvStep, PositionZeroAnswersOneWithoutReading) {
    const std::string path = PlainH264Aac();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    ASSERT_EQ(0u, reader.CurrentPosition());
    FrameInfo frame;
    std::memset(&frame, 0x3C, sizeof frame);
    const FrameInfo before = frame;
    EXPECT_EQ(1, reader.BackwardIFrame(&frame, nullptr));
    EXPECT_EQ(1, reader.ForwardIFrame(&frame, nullptr));
    EXPECT_EQ(0, std::memcmp(&before, &frame, sizeof frame));
    FrameInfo first{};
    ASSERT_EQ(0, reader.ReadFrame(&first, nullptr));
    EXPECT_EQ(ZAZAVO_FRAME_VIDEO_KEY, first.nFrameType);
    EXPECT_EQ(uint64_t{reader.m_fileInfo.nStartTime}, uint64_t{first.nTimeStamp});
}

// With audio ahead of the video, the audio read right after a rewind carries
// the start time.
TEST(FileFlvStep, AudioAfterSeekBeginCarriesTheStartTime) {
    RecordingOptions options;
    options.audioCodec = "pcm_alaw";
    options.audioSampleRate = 8000;
    options.audioDelaySeconds = 0;
    options.videoDelaySeconds = 0.2;
    const std::string path = Recording("02_2_0_0_2020010112300500.flv", options);
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    ReadToEnd(reader);
    ASSERT_EQ(0, reader.SeekBegin());
    FrameInfo frame{};
    ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr));
    EXPECT_EQ(ZAZAVO_FRAME_AUDIO, frame.nFrameType);
    EXPECT_EQ(kNamedStartUs, uint64_t{frame.nTimeStamp});
}

TEST(FileFlvStep, EverythingAnswersOneWhenNotOpen) {
    CFileFLV reader;
    FrameInfo frame{};
    EXPECT_EQ(1, reader.SeekBegin());
    EXPECT_EQ(1, reader.SeekIFrame(1000, 0));
    EXPECT_EQ(0, reader.SeekIFrameAndGetPts(1000));
    EXPECT_EQ(1, reader.ReadFrame(&frame, nullptr));
    EXPECT_EQ(1, reader.BackwardIFrame(&frame, nullptr));
    EXPECT_EQ(1, reader.ForwardIFrame(&frame, nullptr));
}

struct FailedCallCase {
    const char* name;
    const char* format;     // the muxer
    const char* extension;  // of the file name
    bool bStep;             // a forward step past the last key frame, else a seek past it
};

class FileFlvFailedCall : public ::testing::TestWithParam<FailedCallCase> {};

// A seek or a forward step that finds no key frame answers 1 and leaves
// reading where it stood: the frames that follow are those a reader that
// never made the call delivers.
TEST_P(FileFlvFailedCall, LeavesReadingWhereItStood) {
    const FailedCallCase& c = GetParam();
    RecordingOptions options;
    options.format = c.format;
    options.seconds = 6.0;
    options.keyInterval = 25;  // a key frame a second
    const std::string path = Recording(std::string("02_6_0_0_2020010112300500.") + c.extension, options);
    ASSERT_FALSE(path.empty());
    // The last key frame's time, as reading finds it.
    uint64_t nLastKey = 0;
    {
        CFileFLV scan;
        ASSERT_EQ(0, scan.Open(path.c_str(), 0, 0, 0, 0));
        for (const FrameCopy& frame : ReadToEnd(scan)) {
            if (IsKey(frame.info)) nLastKey = frame.info.nTimeStamp;
        }
        ASSERT_GT(nLastKey, kNamedStartUs + 4000000);
    }
    CFileFLV tried;
    CFileFLV untouched;
    for (CFileFLV* reader : {&tried, &untouched}) {
        ASSERT_EQ(0, reader->Open(path.c_str(), 0, 0, 0, 0));
        ASSERT_EQ(0, reader->SeekIFrame(nLastKey, 0));
        for (int i = 0; i < 3; ++i) {
            FrameInfo frame{};
            ASSERT_EQ(0, reader->ReadFrame(&frame, nullptr));
        }
    }
    const uint64_t nPosition = untouched.CurrentPosition();
    FrameInfo record{};
    record.nTimeStamp = 7;
    if (c.bStep) {
        EXPECT_EQ(1, tried.ForwardIFrame(&record, nullptr));
        EXPECT_EQ(7u, uint64_t{record.nTimeStamp}) << "the record is left as it was given";
    } else {
        EXPECT_EQ(1, tried.SeekIFrame(nLastKey + 500000, 0));
    }
    EXPECT_EQ(nPosition, tried.CurrentPosition());
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        FrameInfo expected{};
        FrameInfo got{};
        const int nExpected = untouched.ReadFrame(&expected, nullptr);
        ASSERT_EQ(nExpected, tried.ReadFrame(&got, nullptr));
        if (nExpected != 0) break;
        EXPECT_EQ(expected.nFrameType, got.nFrameType);
        EXPECT_EQ(uint64_t{expected.nTimeStamp}, uint64_t{got.nTimeStamp});
        EXPECT_EQ(expected.nDataLen, got.nDataLen);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, FileFlvFailedCall,
    ::testing::Values(FailedCallCase{"FlvSeek", "flv", "flv", false}, FailedCallCase{"FlvStep", "flv", "flv", true},
                      FailedCallCase{"Mp4Seek", "mp4", "mp4", false}, FailedCallCase{"Mp4Step", "mp4", "mp4", true},
                      FailedCallCase{"MpegTsSeek", "mpegts", "ts", false},
                      FailedCallCase{"MpegTsStep", "mpegts", "ts", true},
                      FailedCallCase{"MatroskaSeek", "matroska", "mkv", false},
                      FailedCallCase{"MatroskaStep", "matroska", "mkv", true}),
    [](const ::testing::TestParamInfo<FailedCallCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// MPEG-2 whose GOPs begin with B-frames that are shown before the key frame
// (they follow it in the file) and whose GOP headers say they are closed, so
// that the decoder decodes them rather than skipping them for want of the
// GOP before; some cameras write this. Made from an open-GOP encoding by
// setting the closed_gop bit of every GOP header (MPEG-TS keeps no checksum
// of the stream it carries).
std::string ClosedGopsWithLeadingBFrames() {
    RecordingOptions options;
    options.format = "mpegts";
    options.videoCodec = "mpeg2video";
    options.audioCodec = "";
    options.keyInterval = 12;
    options.seconds = 2.0;
    options.extraArgs = {"-bf", "2"};
    const std::string made = Recording("open_gop_mpeg2.ts", options);
    if (made.empty()) return "";
    std::ifstream in(made, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string gopStart("\0\0\1\xB8", 4);
    for (size_t at = bytes.find(gopStart); at != std::string::npos && at + 7 < bytes.size();
         at = bytes.find(gopStart, at + 4)) {
        bytes[at + 7] = static_cast<char>(bytes[at + 7] | 0x40);
    }
    const std::string path = made.substr(0, made.size() - 3) + "_closed.ts";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// After a seek or a step to a key frame, the decoder gives the pictures
// shown before it first; none is delivered: the first picture is the key
// frame's, with its own time, and the pictures after it follow.
TEST(FileFlvPictureSeek, FirstPictureAfterASeekOrStepIsTheKeyFrame) {
    const std::string path = ClosedGopsWithLeadingBFrames();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    std::vector<uint64_t> keys;
    for (const FrameCopy& frame : ReadToEnd(reader)) {
        if (frame.info.nFrameType == ZAZAVO_FRAME_PICTURE_KEY) keys.push_back(frame.info.nTimeStamp);
    }
    ASSERT_GE(keys.size(), 3u);

    auto expectKeyThenLater = [&](uint64_t nKey, const std::string& what) {
        FrameInfo frame{};
        ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr)) << what;
        EXPECT_EQ(ZAZAVO_FRAME_PICTURE, frame.nFrameType) << what;
        EXPECT_LT(nKey, uint64_t{frame.nTimeStamp}) << what;
    };
    for (size_t i = 1; i < keys.size(); ++i) {
        const std::string what = "key frame " + std::to_string(i);
        ASSERT_EQ(0, reader.SeekIFrame(keys[i], 0)) << what;
        FrameInfo frame{};
        ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr)) << what;
        EXPECT_EQ(ZAZAVO_FRAME_PICTURE_KEY, frame.nFrameType) << what;
        EXPECT_EQ(keys[i], uint64_t{frame.nTimeStamp}) << what;
        expectKeyThenLater(keys[i], what + ", sought");

        ASSERT_EQ(0, reader.SeekIFrame(keys[i - 1], 0)) << what;
        FrameInfo step{};
        ASSERT_EQ(0, reader.ForwardIFrame(&step, nullptr)) << what;
        EXPECT_EQ(keys[i], uint64_t{step.nTimeStamp}) << what;
        expectKeyThenLater(keys[i], what + ", stepped forward");
    }
    ASSERT_EQ(0, reader.SeekIFrame(keys.back(), 0));
    for (size_t i = keys.size() - 1; i-- > 0;) {
        FrameInfo step{};
        ASSERT_EQ(0, reader.BackwardIFrame(&step, nullptr)) << "back to " << i;
        EXPECT_EQ(keys[i], uint64_t{step.nTimeStamp}) << "back to " << i;
    }
    ASSERT_EQ(0, reader.SeekIFrame(keys[1], 0));
    FrameInfo step{};
    ASSERT_EQ(0, reader.BackwardIFrame(&step, nullptr));
    expectKeyThenLater(keys[0], "stepped back");
}

}  // namespace
