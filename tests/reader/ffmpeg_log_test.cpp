// FFmpeg's messages go to the library's log only while the thread works
// inside the library; a host's own use of the same FFmpeg, before, after or
// on another thread, keeps FFmpeg's default output.
#include "reader/ffmpeg_log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

namespace {

class FfmpegLog : public testing::Test {
protected:
    void SetUp() override {
        savedLevel_ = av_log_get_level();
        av_log_set_level(AV_LOG_WARNING);
        const CFfmpegLogScope install;  // the first scope installs the callback
    }
    void TearDown() override { av_log_set_level(savedLevel_); }

private:
    int savedLevel_ = AV_LOG_INFO;
};

TEST_F(FfmpegLog, OnlyMessagesInsideTheLibraryLeaveStandardError) {
    testing::internal::CaptureStderr();
    av_log(nullptr, AV_LOG_ERROR, "before %d\n", 1);
    {
        const CFfmpegLogScope outer;
        { const CFfmpegLogScope nested; }
        av_log(nullptr, AV_LOG_ERROR, "inside %d\n", 2);
        std::thread([] { av_log(nullptr, AV_LOG_ERROR, "another thread %d\n", 3); }).join();
    }
    av_log(nullptr, AV_LOG_ERROR, "after %d\n", 4);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("before 1")) << err;
    EXPECT_EQ(std::string::npos, err.find("inside 2")) << err;
    EXPECT_NE(std::string::npos, err.find("another thread 3")) << err;
    EXPECT_NE(std::string::npos, err.find("after 4")) << err;
}

TEST_F(FfmpegLog, VerboseLevelAlsoPrintsTheLibrarysMessages) {
    av_log_set_level(AV_LOG_VERBOSE);
    testing::internal::CaptureStderr();
    {
        const CFfmpegLogScope scope;
        av_log(nullptr, AV_LOG_WARNING, "inside %d\n", 5);
        av_log(nullptr, AV_LOG_TRACE, "finer than the level %d\n", 6);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("inside 5")) << err;
    EXPECT_EQ(std::string::npos, err.find("finer than the level 6")) << err;
}

}  // namespace
