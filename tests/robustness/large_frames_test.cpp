// Frames above the reader's 4 MiB frame buffer, through the exports: an
// H.264 frame of lossless noise (about 6.7 MB) and decoded FLV1 pictures of
// 2048x1536 (4.7 MB). The buffer grows, the whole payload arrives intact,
// and the smaller frames after it are right too.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/recordings.h"
#include "common/shell_command.h"
#include "common/temp_dir.h"
#include "duruzuruz_ova.h"
#include "reader/file_flv.h"
#include "reader/rec_file_cache.h"

namespace {

constexpr size_t kFrameBufferBytes = FRAME_BUFFER_SIZE;

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Frame {
    uint32_t nType;
    uint32_t nWidth;
    uint32_t nHeight;
    std::vector<uint8_t> data;
};

std::vector<Frame> ReadAll(const std::string& path) {
    std::vector<Frame> frames;
    ZAZAVO_HANDLE handle = nullptr;
    EXPECT_EQ(0, ZAZAVO_FEOpenFile(path.c_str(), 1, 0, 0, 0, &handle));
    if (handle == nullptr) return frames;
    for (int i = 0; i < 100; ++i) {
        FrameInfo frame{};
        FrameInfo second{};
        if (ZAZAVO_FEReadFrame(handle, &frame, &second) != 0) break;
        frames.push_back({frame.nFrameType, frame.nWidth, frame.nHeight,
                          std::vector<uint8_t>(frame.pData, frame.pData + frame.nDataLen)});
    }
    EXPECT_EQ(0, ZAZAVO_FECloseFile(handle));
    EXPECT_EQ(0u, CRecFileCache::Instance().Size());
    return frames;
}

class LargeFrames : public ::testing::Test {
protected:
    // The duration probe reads from inside the large frames, which FFmpeg reports.
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }

    TempDir folder_;
};

// Lossless H.264 of noise, two frames; the Annex B payloads joined are the
// stream that ffmpeg writes for the same packets.
TEST_F(LargeFrames, VideoPayloadAbove4MiB) {
    RecordingOptions options;
    options.videoSource = "testsrc2";
    options.width = 2048;
    options.height = 1536;
    options.seconds = 0.08;
    options.keyInterval = 1;
    options.audioCodec = "";
    options.extraArgs = {"-vf", "noise=alls=100:allf=t", "-qp", "0"};
    const std::string path = MakeRecording(folder_ / "02_1_0_0_2020010112300500.flv", options);
    ASSERT_FALSE(path.empty());
    const std::string annexB = folder_ / "expected.h264";
    ASSERT_EQ(0, RunShellCommand("ffmpeg -nostdin -v error -y -i '" + path + "' -c copy -f h264 '" + annexB + "'"));

    const std::vector<Frame> frames = ReadAll(path);
    ASSERT_EQ(2u, frames.size());
    std::vector<uint8_t> joined;
    for (const Frame& frame : frames) {
        EXPECT_EQ(static_cast<uint32_t>(ZAZAVO_FRAME_VIDEO_KEY), frame.nType);
        EXPECT_GT(frame.data.size(), kFrameBufferBytes);
        joined.insert(joined.end(), frame.data.begin(), frame.data.end());
    }
    EXPECT_TRUE(joined == ReadBytes(annexB)) << "the Annex B stream differs";
}

// FLV1 is decoded: each 2048x1536 picture is 4,718,592 bytes of YUV 4:2:0.
TEST_F(LargeFrames, PicturesAbove4MiB) {
    RecordingOptions options;
    options.videoCodec = "flv";
    options.width = 2048;
    options.height = 1536;
    options.seconds = 0.12;
    options.audioCodec = "";
    const std::string path = MakeRecording(folder_ / "02_1_0_0_2020010112300500.flv", options);
    ASSERT_FALSE(path.empty());
    const std::vector<Frame> frames = ReadAll(path);
    ASSERT_EQ(3u, frames.size());
    for (const Frame& frame : frames) {
        EXPECT_TRUE(frame.nType == ZAZAVO_FRAME_PICTURE_KEY || frame.nType == ZAZAVO_FRAME_PICTURE);
        EXPECT_EQ(2048u, frame.nWidth);
        EXPECT_EQ(1536u, frame.nHeight);
        EXPECT_EQ(2048u * 1536u * 3 / 2, frame.data.size());
    }
    // Even sizes: the planes as ffmpeg writes raw 4:2:0 are the layout
    // delivered, so the first picture must equal ffmpeg's byte for byte.
    const std::string raw = folder_ / "first.yuv";
    ASSERT_EQ(0, RunShellCommand("ffmpeg -nostdin -v error -y -i '" + path +
                                 "' -frames:v 1 -f rawvideo -pix_fmt yuv420p '" + raw + "'"));
    EXPECT_TRUE(frames[0].data == ReadBytes(raw)) << "the first picture differs";
}

}  // namespace
