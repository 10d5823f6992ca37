// FLV times that wrap inside a recording: a writer that keeps 31 bits of
// milliseconds (FFmpeg's own FLV muxer) wraps at 2^31 ms, 24.8 days after its
// clock's zero. The frames, the key-frame steps, a seek past the wrap and the
// duration run on across it as they do in a recording without a wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reader/file_flv.h"
#include "reader/rec_file_info_open.h"
#include "reader_test_support.h"

namespace {

constexpr uint64_t kFrameUs = 40000;  // 25 fps
constexpr uint64_t kKeyUs = 2000000;  // a key frame every 50 frames

// 8 s whose times start 3.6 s before 2^31 ms, named with a start time.
std::string WrapsAt31Bits() {
    RecordingOptions options;
    options.seconds = 8.0;
    options.keyInterval = 50;
    options.timeOffsetSeconds = 2147480.0;
    return Recording("02_1_0_0_2020010112300500_wrap31.flv", options);
}

std::vector<uint64_t> VideoTimes(CFileFLV* pReader) {
    std::vector<uint64_t> times;
    for (int n = 0; n < 1000; ++n) {
        FrameInfo frame{};
        if (pReader->ReadFrame(&frame, nullptr) != 0) break;
        if (frame.nFrameType == ZAZAVO_FRAME_VIDEO || frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY) {
            times.push_back(frame.nTimeStamp);
        }
    }
    return times;
}

TEST(FlvTimeWrap, ThirtyOneBitTimesRunOnAcrossTheWrap) {
    QuietFfmpeg();
    const std::string path = WrapsAt31Bits();
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 1, 0, 0, 1));
    EXPECT_NEAR(int32_t{reader.m_fileInfo.nDuration}, 8000, 100);

    const std::vector<uint64_t> times = VideoTimes(&reader);
    ASSERT_EQ(200u, times.size());
    for (size_t i = 1; i < times.size(); ++i) ASSERT_EQ(kFrameUs, times[i] - times[i - 1]) << "frame " << i;

    // Forward over the key frames and back again, 2 s apart.
    ASSERT_EQ(0, reader.SeekBegin());
    FrameInfo frame{};
    ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr));
    const uint64_t nFirstKey = frame.nTimeStamp;
    EXPECT_EQ(times.front(), nFirstKey);
    std::vector<uint64_t> keys{nFirstKey};
    for (frame = FrameInfo{}; reader.ForwardIFrame(&frame, nullptr) == 0; frame = FrameInfo{}) {
        keys.push_back(frame.nTimeStamp);
    }
    ASSERT_EQ(4u, keys.size());
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_EQ(nFirstKey + i * kKeyUs, keys[i]);
    for (size_t i = keys.size() - 1; i > 0; --i) {
        frame = FrameInfo{};
        ASSERT_EQ(0, reader.BackwardIFrame(&frame, nullptr));
        EXPECT_EQ(keys[i - 1], uint64_t{frame.nTimeStamp});
    }

    // A seek to the key frame 6 s in, past the wrap, lands there.
    ASSERT_EQ(0, reader.SeekIFrame(keys[3], 0));
    const std::vector<uint64_t> after = VideoTimes(&reader);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(keys[3], after.front());

    // The information opening agrees.
    RecFileFacts facts{};
    ASSERT_EQ(0u, OpenRecFileForInfo(path.c_str(), 1, 0, 0, 1, &facts));
    EXPECT_EQ(int32_t{reader.m_fileInfo.nDuration}, int32_t{facts.fileInfo.nDuration});
}

}  // namespace
