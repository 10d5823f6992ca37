// Frame rates: what the stream says, the video parameters, the file
// information, and the engine's probe.
#include <gtest/gtest.h>

#include <string>

#include "reader/file_flv.h"
#include "reader/rec_file_cache.h"
#include "reader_test_support.h"
#include "search/file_search_flv.h"

namespace {

std::string AtFrameRate(int fps) {
    RecordingOptions options;
    options.audioCodec = "";
    options.frameRate = fps;
    options.seconds = 0.4;
    return Recording("fps" + std::to_string(fps) + ".flv", options);
}

struct RateCase {
    int fps;
    double videoParam;  // GetVideoParam
    double fileInfo;    // OpenFileInfo and the engine's probe
};

class FrameRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(FrameRate, ReportedRates) {
    const RateCase& c = GetParam();
    const std::string path = AtFrameRate(c.fps);
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    VideoParam video{};
    reader.GetVideoParam(&video);
    EXPECT_DOUBLE_EQ(c.videoParam, double{video.dFrameRate});
    EXPECT_DOUBLE_EQ(c.fileInfo, double{reader.m_fileInfo.dFrameRate});

    const size_t readers = CRecFileCache::Instance().Size();
    double rate = 0;
    EXPECT_EQ(1, CFileSearchFLV::GetInstance()->GetFrameRate(path.c_str(), &rate));
    EXPECT_DOUBLE_EQ(c.fileInfo, rate);
    EXPECT_EQ(readers, CRecFileCache::Instance().Size());  // not through the table
}

// 50 is a valid video rate but is stored as 25 in the file information; 60
// has no base rate within 5 to 50 either, so it reports 25 everywhere.
INSTANTIATE_TEST_SUITE_P(Rates, FrameRate,
                         ::testing::Values(RateCase{10, 10.0, 10.0}, RateCase{30, 30.0, 30.0}, RateCase{50, 50.0, 25.0},
                                           RateCase{60, 25.0, 25.0}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             return "Fps" + std::to_string(info.param.fps);
                         });

// The packets' own rate comes from the intervals between them: a file that
// states 25 frames a second while its packets come every 80 ms reports 12.5
// everywhere, whichever way it is opened.
TEST(FrameRate, PacketsAtHalfTheStatedRate) {
    RecordingOptions options;
    options.audioCodec = "";
    options.seconds = 2.0;
    options.extraArgs = {"-bsf:v", "setts=ts=TS*2"};  // times doubled, stated rate kept
    const std::string path = Recording("fps25_packets12.5.flv", options);
    ASSERT_FALSE(path.empty());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    VideoParam video{};
    reader.GetVideoParam(&video);
    EXPECT_DOUBLE_EQ(12.5, double{video.dFrameRate});
    EXPECT_DOUBLE_EQ(12.5, double{reader.m_fileInfo.dFrameRate});
    CFileFLV info{CFileFLV::InfoOnly{}};
    ASSERT_EQ(0, info.OpenForInfo(path.c_str(), 0));
    EXPECT_DOUBLE_EQ(12.5, double{info.m_fileInfo.dFrameRate});
}

TEST(FrameRateProbe, UnreadableFileGives25) {
    double rate = 0;
    EXPECT_EQ(1, CFileSearchFLV::GetInstance()->GetFrameRate("/nonexistent/file.flv", &rate));
    EXPECT_DOUBLE_EQ(25.0, rate);
    EXPECT_EQ(1, CFileSearchFLV::GetInstance()->GetFrameRate(nullptr, &rate));
    EXPECT_EQ(1, CFileSearchFLV::GetInstance()->GetFrameRate(NamedH264Aac().c_str(), nullptr));
}

}  // namespace
