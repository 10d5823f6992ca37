// FLV times that step back or run on a clock of their own: an audio clock a
// minute or more apart from the video's, audio that starts late, a first key
// frame stamped ahead, a clock reset or stepped back mid-file, a webcam that
// stamps its first tags late and then jumps back, audio that starts before
// the video without the header announcing it, and a 32-bit clock that
// wraps. Each is a clean recording of the ffmpeg tool with its tags
// restamped. Whatever the clock
// did, the duration is the content's and both openings agree on it, every
// frame comes with a time that runs on (no jump of a wrap that did not
// happen), the key-frame steps visit every key frame once in each
// direction, and a seek to a key frame lands on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/info_open_check.h"
#include "flv_restamp.h"
#include "reader/file_flv.h"
#include "reader_test_support.h"

namespace {

constexpr uint64_t kMsUs = 1000;
// A frame's time never moves on by more than this from the one before.
constexpr uint64_t kMostFrameStepUs = 1000000;
// The duration may differ from the content's by a frame and the rounding
// of the stated duration.
constexpr int32_t kDurationSlackMs = 150;

using Retime = std::function<uint32_t(const FlvTagView&)>;

struct ClockCase {
    const char* szName;
    std::string videoCodec;
    double seconds;
    int frameRate;
    int keyInterval;
    std::string audioCodec;
    double audioDelaySeconds;
    Retime retime;
    uint8_t nHeaderFlags;  // 0: as written
    int32_t nContentMs;    // what the packets of the content span
};

std::vector<ClockCase> Cases() {
    const auto audio = [](const FlvTagView& tag) { return tag.nType == 8; };
    bool bFirstKeySeen = false;
    return {
        {"audio_clock_ahead", "libx264", 4.0, 25, 25, "aac", 0.1,
         [audio](const FlvTagView& tag) { return audio(tag) ? tag.nTime + 70000 : tag.nTime; }, 0, 4040},
        {"audio_from_70s", "libx264", 80.0, 10, 10, "aac", 70.0, nullptr, 0, 80000},
        {"first_key_ahead", "libx264", 4.0, 25, 25, "aac", 0.1,
         [bFirstKeySeen](const FlvTagView& tag) mutable {
             if (!tag.bKeyPicture || bFirstKeySeen) return tag.nTime;
             bFirstKeySeen = true;
             return tag.nTime + 70000;
         },
         0, 4040},
        {"reset_at_70s", "libx264", 80.0, 10, 10, "aac", 0.1,
         [](const FlvTagView& tag) { return tag.nTime >= 70000 ? tag.nTime - 70000 : tag.nTime; }, 0, 80000},
        {"stepped_back_3s", "libx264", 10.0, 25, 25, "aac", 0.1,
         [](const FlvTagView& tag) { return tag.nTime >= 5000 ? tag.nTime - 3000 : tag.nTime; }, 0, 10000},
        {"late_first_tags", "libx264", 10.0, 25, 25, "aac", 0.1,
         [](const FlvTagView& tag) { return tag.nTime < 1300 ? tag.nTime + 2400 : tag.nTime; }, 0, 10000},
        // The same as a webcam writes it: Sorenson H.263 (decoded pictures)
        // and Nellymoser.
        {"late_first_tags_h263", "flv", 8.0, 10, 10, "nellymoser", 0.1,
         [](const FlvTagView& tag) { return tag.nTime < 1300 ? tag.nTime + 2400 : tag.nTime; }, 0, 8000},
        // The video's tags 3 s later: the audio starts 2.9 s before the
        // video, its first tag after the first key frame, and the header
        // announces video only.
        {"audio_before_video", "libx264", 4.0, 25, 25, "pcm_alaw", 0.1,
         [audio](const FlvTagView& tag) { return audio(tag) ? tag.nTime : tag.nTime + 3000; }, 0x01, 6900},
        // A writer of 32-bit times whose clock stands past 2^31 ms (24.8
        // days) and wraps past 2^32 ms 3 s in: no 31-bit wrap to undo.
        {"wraps_32_bits_from_past_31", "libx264", 8.0, 25, 25, "aac", 0.1,
         [](const FlvTagView& tag) { return tag.nTime + 4294964296u; }, 0, 8000},
    };
}

std::string MakeCase(const ClockCase& c) {
    RecordingOptions options;
    options.videoCodec = c.videoCodec;
    options.seconds = c.seconds;
    options.frameRate = c.frameRate;
    options.keyInterval = c.keyInterval;
    options.audioCodec = c.audioCodec;
    options.audioDelaySeconds = c.audioDelaySeconds;
    if (c.audioCodec == "pcm_alaw") options.audioSampleRate = 8000;
    // Audio that starts late ends with the video.
    options.extraArgs = {"-t", std::to_string(c.seconds)};
    const std::string base = Recording(std::string("clock_base_") + c.szName + ".flv", options);
    return EditedCopy(base, std::string("02_1_0_0_2020010112300500_") + c.szName + ".flv",
                      [&c](const std::string& path) {
                          return (!c.retime || RestampFlvTags(path, c.retime)) &&
                                 (c.nHeaderFlags == 0 || SetFlvHeaderFlags(path, c.nHeaderFlags));
                      });
}

std::vector<uint64_t> VideoTimes(CFileFLV* pReader) {
    std::vector<uint64_t> times;
    for (const FrameCopy& frame : ReadToEnd(*pReader)) {
        if (IsVideo(frame.info)) times.push_back(frame.info.nTimeStamp);
    }
    return times;
}

void PrintTo(const ClockCase& c, std::ostream* pOut) { *pOut << c.szName; }

class FlvClockSteps : public ::testing::TestWithParam<ClockCase> {};

TEST_P(FlvClockSteps, DurationFramesStepsAndSeeksFollowTheContent) {
    QuietFfmpeg();
    const ClockCase& c = GetParam();
    const std::string path = MakeCase(c);
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 1, 0, 0, 1));
    const int32_t nDuration = reader.m_fileInfo.nDuration;
    EXPECT_NEAR(nDuration, c.nContentMs, kDurationSlackMs);
    ExpectInfoOpenAsPlayOpen(path, 1);

    // Every frame, each after the one before and never far after it.
    const std::vector<uint64_t> times = VideoTimes(&reader);
    ASSERT_EQ(static_cast<size_t>(c.seconds * c.frameRate), times.size());
    for (size_t i = 1; i < times.size(); ++i) {
        ASSERT_GT(times[i], times[i - 1]) << "frame " << i;
        ASSERT_LE(times[i] - times[i - 1], kMostFrameStepUs) << "frame " << i;
    }
    EXPECT_LE(times.back() - times.front(), static_cast<uint64_t>(nDuration) * kMsUs);

    // Every key frame forward from the first, then back again.
    ASSERT_EQ(0, reader.SeekBegin());
    FrameInfo frame{};
    do {
        frame = FrameInfo{};
        ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr));
    } while (!IsKey(frame));
    std::vector<uint64_t> keys{frame.nTimeStamp};
    for (frame = FrameInfo{}; reader.ForwardIFrame(&frame, nullptr) == 0; frame = FrameInfo{}) {
        ASSERT_GT(uint64_t{frame.nTimeStamp}, keys.back());
        keys.push_back(frame.nTimeStamp);
    }
    const size_t nKeys = times.size() / static_cast<size_t>(c.keyInterval);
    ASSERT_EQ(nKeys, keys.size());
    for (size_t i = keys.size() - 1; i > 0; --i) {
        frame = FrameInfo{};
        ASSERT_EQ(0, reader.BackwardIFrame(&frame, nullptr)) << "key frame " << i - 1;
        EXPECT_EQ(keys[i - 1], uint64_t{frame.nTimeStamp});
    }

    // A seek to a key frame on the far side of the middle lands on it.
    const uint64_t nTarget = keys[keys.size() * 3 / 4];
    ASSERT_EQ(0, reader.SeekIFrame(nTarget, 0));
    const std::vector<uint64_t> after = VideoTimes(&reader);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(nTarget, after.front());
}

INSTANTIATE_TEST_SUITE_P(Shapes, FlvClockSteps, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ClockCase>& info) {
                             return std::string(info.param.szName);
                         });

}  // namespace
