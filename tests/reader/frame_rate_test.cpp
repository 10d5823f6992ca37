// Frame rates: what the stream says, the video parameters, the file
// information, and the engine's probe.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "common/info_open_check.h"
#include "common/temp_dir.h"
#include "reader/file_flv.h"
#include "reader/flv/flv_tag_info.h"
#include "reader/rec_file_cache.h"
#include "reader/rec_file_info_open.h"
#include "reader_test_support.h"
#include "realworld/flv_edits.h"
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

// Writers whose stated rate the packets contradict: a camera cloud's muxer
// that states 15 fps of 10, a live capture that states the rate it was set
// to while frames were dropped. Made by the ffmpeg tool, with the metadata's
// "framerate" rewritten, or with frames left out (its select filter) while
// the metadata keeps the source's rate. Recorder-sized files (60 s) show the
// rate in the head and the end that the openings read anyway, a handful of
// frames each; a clip is read whole.
struct StatedRateCase {
    const char* name;
    int width;
    int height;
    int fps;
    double seconds;
    const char* keep;  // the frames kept (select filter), nullptr: all
    bool audio;
    double stated;    // written as the metadata's rate, 0: left as written
    double expected;  // in the video parameters and the file information
};

void PrintTo(const StatedRateCase& c, std::ostream* out) { *out << c.name; }

class StatedRate : public ::testing::TestWithParam<StatedRateCase> {};

TEST_P(StatedRate, PacketsTellTheRate) {
    const StatedRateCase& c = GetParam();
    RecordingOptions options;
    options.audioCodec = c.audio ? "aac" : "";
    options.width = c.width;
    options.height = c.height;
    options.frameRate = c.fps;
    options.seconds = c.seconds;
    if (c.keep != nullptr) options.extraArgs = {"-vf", std::string("select=") + c.keep, "-fps_mode", "passthrough"};
    const std::string made = Recording(std::string(c.name) + ".flv", options);
    ASSERT_FALSE(made.empty());
    TempDir folder;
    const std::string path = folder / "02_1_0_0_2020010112300500.flv";
    std::filesystem::copy_file(made, path);
    if (c.stated > 0) {
        ASSERT_TRUE(StateFrameRate(path, c.stated));
    }

    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    VideoParam video{};
    reader.GetVideoParam(&video);
    EXPECT_NEAR(c.expected, double{video.dFrameRate}, 0.05);
    EXPECT_NEAR(c.expected, double{reader.m_fileInfo.dFrameRate}, 0.05);
    // The information opening and the information from the tags answer
    // alike, from the head and the end they read anyway.
    ExpectInfoOpenAsPlayOpen(path);
    auto pFacts = std::make_unique<RecFileFacts>();
    ASSERT_EQ(0u, OpenRecFileForInfo(path.c_str(), 0, 0, 0, 1, pFacts.get()));
    EXPECT_LE(pFacts->nBytesRead, uint64_t{kFlvInfoHeadBytes + kFlvInfoTailBytes});
}

INSTANTIATE_TEST_SUITE_P(
    Writers, StatedRate,
    ::testing::Values(
        StatedRateCase{"ClipStatesTwelveOfTen", 160, 120, 10, 2.0, nullptr, false, 12.0, 10.0},
        StatedRateCase{"RecorderStatesFifteenOfTen", 320, 240, 10, 60.0, nullptr, true, 15.0, 10.0},
        StatedRateCase{"ClipKeepsEveryOtherFrameOf30", 160, 120, 30, 2.0, "not(mod(n\\,2))", false, 0, 15.0},
        StatedRateCase{"RecorderKeepsEveryOtherFrameOf30", 320, 240, 30, 60.0, "not(mod(n\\,2))", true, 0, 15.0},
        // 25 fps whose last 2 s lose every third frame: the
        // end's first piece holds 8 packets at 40 and 80 ms,
        // which are no rate.
        StatedRateCase{"RecorderDropsFramesAtTheEnd", 160, 120, 25, 60.0, "lt(t\\,58)+not(eq(mod(n\\,3)\\,2))", false,
                       0, 25.0}),
    [](const ::testing::TestParamInfo<StatedRateCase>& info) { return std::string(info.param.name); });

TEST(FrameRateProbe, UnreadableFileGives25) {
    double rate = 0;
    EXPECT_EQ(1, CFileSearchFLV::GetInstance()->GetFrameRate("/nonexistent/file.flv", &rate));
    EXPECT_DOUBLE_EQ(25.0, rate);
    EXPECT_EQ(1, CFileSearchFLV::GetInstance()->GetFrameRate(nullptr, &rate));
    EXPECT_EQ(1, CFileSearchFLV::GetInstance()->GetFrameRate(NamedH264Aac().c_str(), nullptr));
}

}  // namespace
