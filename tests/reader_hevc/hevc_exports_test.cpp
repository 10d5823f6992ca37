// H.265 (codec id 12) and MPEG-4 part 2 recordings in FLV through the
// exports: playing, checking files and folders, and a file search that
// reads each group's file information.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/host_process.h"
#include "common/temp_dir.h"
#include "duruzuruz_ova.h"
#include "hevc_flv_writer.h"

namespace {

// Two channels of one moment in H.265 and one in MPEG-4 part 2, ten minutes
// later, and a damaged H.265 recording without sequence header.
const char* const kHevcCh1 = "02_1_0_0_2020010112300500.flv";
const char* const kHevcCh2 = "02_2_0_0_2020010112300500.flv";
const char* const kMpeg4 = "02_1_0_0_2020010112400500.flv";
const char* const kNoHeader = "02_1_0_0_2020010112500500.flv";

// Both H.265 channels get identical bytes, and only the channel digit in their names differs. The
// damaged file is built from a copy of the shared source, so later callers still get the sequence
// header.
void WriteRecorderFolder(const std::string& folder) {
    const HevcFlvSource& source = SharedHevcSource();
    const std::vector<uint8_t> bytes = SerializeFlv(source);
    ASSERT_TRUE(WriteBytes(folder + kHevcCh1, bytes));
    ASSERT_TRUE(WriteBytes(folder + kHevcCh2, bytes));
    ASSERT_TRUE(MakeMpeg4Flv(folder + kMpeg4, 3));
    HevcFlvSource damaged = source;
    // The first video tag is the sequence header, because PlaceTags sorts it ahead of every frame.
    // Erasing it leaves coded frames with no parameter sets before them.
    damaged.tags.erase(damaged.tags.begin() + static_cast<long>(VideoTagIndexes(damaged).front()));
    ASSERT_TRUE(WriteBytes(folder + kNoHeader, SerializeFlv(damaged)));
}

class HevcExportsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
    void SetUp() override {
        m_folder = m_dir.MakeFolder("rec");
        WriteRecorderFolder(m_folder);
    }
    TempDir m_dir;
    std::string m_folder;
};

TEST_F(HevcExportsTest, PlaysThroughTheExports) {
    struct Case {
        const char* name;
        const char* codec;
        int chn;
    };
    // A 3-second source at 25 fps with a key frame every 25 frames (H.265) or every second
    // (MPEG-4) gives 75 pictures and 3 key frames, within 200 ms of 3000 ms. kHevcCh2 is expected
    // on channel 2 and kMpeg4 on channel 1.
    for (const Case& c : {Case{kHevcCh2, "h265", 2}, Case{kMpeg4, "mpeg4", 1}}) {
        SCOPED_TRACE(c.name);
        ZAZAVO_HANDLE handle = nullptr;
        ASSERT_EQ(0, ZAZAVO_FEOpenFile((m_folder + c.name).c_str(), 9, 0, 0, 0, &handle));
        VideoParam video{};
        EXPECT_EQ(0, ZAZAVO_FEGetVideoParam(handle, &video));
        EXPECT_STREQ(c.codec, video.szCodec);
        EXPECT_EQ(320u, video.nWidth);
        EXPECT_EQ(240u, video.nHeight);
        OpenFileInfo info{};
        EXPECT_EQ(0, ZAZAVO_FEGetFileInfo(handle, &info));
        EXPECT_EQ(c.chn, int{info.nChn});
        EXPECT_NEAR(3000, int{info.nDuration}, 200);
        int keys = 0;
        int frames = 0;
        FrameInfo frame{};
        // Only frames that carry data are counted. The frame is cleared on each pass, so a call
        // that fills nothing cannot reuse the previous length or type.
        while (ZAZAVO_FEReadFrame(handle, &frame, nullptr) == 0) {
            if (frame.nDataLen > 0 && frame.nFrameType <= ZAZAVO_FRAME_VIDEO) ++frames;
            if (frame.nDataLen > 0 && frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY) ++keys;
            frame = FrameInfo{};
        }
        EXPECT_EQ(75, frames);
        EXPECT_EQ(3, keys);
        EXPECT_EQ(0, ZAZAVO_FECloseFile(handle));
    }
}

TEST_F(HevcExportsTest, ChecksOpenTheRecordings) {
    // The recording without a sequence header is expected to pass the check like the intact ones.
    for (const char* name : {kHevcCh1, kMpeg4, kNoHeader}) {
        TerminalInfo terminal{};
        EXPECT_EQ(0, ZAZAVO_CheckFile((m_folder + name).c_str(), 0, 0, 1, &terminal, nullptr)) << name;
    }
    EXPECT_EQ(0, ZAZAVO_CheckFolder(m_folder.c_str(), 0, 0, 1, nullptr, nullptr));
}

struct SearchResult {
    std::vector<std::vector<std::string>> groups;
    std::vector<int> durations;
};

// Keeps only the part after the last '/'. If there is no '/', find_last_of returns npos, npos + 1
// wraps to 0, and the whole name is kept.
int CollectGroup(RecGroupInfo* pGroup, void* pUser) {
    auto* result = static_cast<SearchResult*>(pUser);
    std::vector<std::string> names;
    for (int i = 0; i < pGroup->nFileCount; ++i) {
        const std::string path = pGroup->szFileName[i];
        names.push_back(path.substr(path.find_last_of('/') + 1));
    }
    result->groups.push_back(names);
    result->durations.push_back(pGroup->nDuration);
    return 0;
}

// Runs in a copy of the test program whose "Player.ini" turns reading the
// file information on, so that each group's recording is opened.
TEST(HevcExportsChild, DISABLED_SearchReadsTheFileInformation) {
    // The parent test passes the folder through this variable. The test is disabled so that a
    // normal run skips it. The two channels of the same moment are expected to form one group, and
    // the recordings ten and twenty minutes later each stand alone.
    const char* folder = std::getenv("DZO_REC_FOLDER");
    ASSERT_NE(nullptr, folder);
    SearchResult result;
    EXPECT_EQ(0, ZAZAVO_SearchFile(folder, &result, &CollectGroup));
    const std::vector<std::vector<std::string>> expected = {{kHevcCh1, kHevcCh2}, {kMpeg4}, {kNoHeader}};
    EXPECT_EQ(expected, result.groups);
    ASSERT_EQ(3u, result.durations.size());
    for (int duration : result.durations) EXPECT_NEAR(3000, duration, 200);
}

TEST_F(HevcExportsTest, SearchReadsTheFileInformationOfEachGroup) {
    const std::string host = m_dir.MakeFolder("host");
    // The configuration must be in the host folder before the child program starts.
    std::ofstream(host + "Player.ini") << "[Config]\nIsReadFileInfo=1\n";
    EXPECT_EQ(0, RunTestInHostCopy(host, "HevcExportsChild.DISABLED_SearchReadsTheFileInformation",
                                   {"DZO_REC_FOLDER=" + m_folder}));
}

}  // namespace
