// Inputs that the reader fuzzers found troublesome, kept as regression tests:
// each file of reader_findings/ plays through the reader exports within a
// time bound and without breaking a rule (see common/reader_exercise.h), and
// its information read from the FLV tags alone, where they answer, is the
// information opening's, which in turn opens only what the play opening opens.
#include <dirent.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/reader_exercise.h"
#include "common/temp_dir.h"
#include "reader/file_flv.h"
#include "reader/flv/flv_tag_info.h"
#include "reader/input/memory_source.h"
#include "reader/input/read_once_source.h"
#include "reader/rec_file_cache.h"

namespace {

constexpr int kMaxReads = 2000;
// slow_steps_2.flv makes a key-frame step give up only after its 50,000
// probes: under a second in a normal build, about 45 s with the sanitizers,
// whose allocator makes every probe's seek slow. A step without that bound
// would never end.
constexpr double kMaxSeconds = 120.0;

std::vector<std::string> FindingNames() {
    std::vector<std::string> names;
    DIR* pDir = opendir(DZO_READER_FINDINGS);
    if (pDir == nullptr) return names;
    while (const dirent* pEntry = readdir(pDir)) {
        if (pEntry->d_name[0] != '.') names.push_back(pEntry->d_name);
    }
    closedir(pDir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFinding(const std::string& name) {
    std::ifstream in(std::string(DZO_READER_FINDINGS) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::unique_ptr<CInputSource> SourceOf(const std::string& bytes) {
    return std::make_unique<CMemorySource>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST(ReaderFindings, EachPlaysThroughInTime) {
    av_log_set_level(AV_LOG_QUIET);
    const std::vector<std::string> names = FindingNames();
    ASSERT_FALSE(names.empty());
    TempDir folder;
    // Under the recording name the fuzzer used.
    const std::string path = folder / "02_1_0_0_2020010112300500.flv";
    for (const std::string& name : names) {
        const std::string bytes = ReadFinding(name);
        folder.WriteFile("02_1_0_0_2020010112300500.flv", bytes);
        const auto start = std::chrono::steady_clock::now();
        ReaderExercise exercise;
        exercise.PlayThrough(path, kMaxReads, 1);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(exercise.fault(), "") << name;
        EXPECT_LT(seconds, kMaxSeconds) << name;
        EXPECT_EQ(CRecFileCache::Instance().Size(), 0u) << name;
    }
}

// The three openings of the same bytes agree: the tags answer only where the
// information opening does, with the same record, and the information opening
// succeeds only where the play opening does, with the play opening's record.
TEST(ReaderFindings, OpeningsAgree) {
    av_log_set_level(AV_LOG_QUIET);
    const char* szName = "02_1_0_0_2020010112300500.flv";
    for (const std::string& name : FindingNames()) {
        const std::string bytes = ReadFinding(name);
        CFileFLV player;
        const int nPlay = player.Open(SourceOf(bytes), szName, 1);
        CFileFLV infoReader{CFileFLV::InfoOnly{}};
        const int nInfo = infoReader.OpenForInfo(SourceOf(bytes), szName, 1);
        CReadOnceSource tagSource(SourceOf(bytes), kMostFlvInfoBytes);
        OpenFileInfo tagInfo{};
        const bool bTags = ReadFlvInfoFromTags(&tagSource, szName, 1, &tagInfo) == FlvTagInfoAnswer::Answered;
        EXPECT_EQ(nInfo, nPlay) << name;
        if (nPlay == 0 && nInfo == 0) {
            EXPECT_EQ(player.m_fileInfo.nDuration, infoReader.m_fileInfo.nDuration) << name;
            EXPECT_EQ(0, std::memcmp(&player.m_fileInfo, &infoReader.m_fileInfo, sizeof tagInfo)) << name;
        }
        if (bTags) {
            EXPECT_EQ(nInfo, 0) << name;
            EXPECT_EQ(tagInfo.nDuration, infoReader.m_fileInfo.nDuration) << name;
            EXPECT_EQ(tagInfo.dFrameRate, infoReader.m_fileInfo.dFrameRate) << name;
            EXPECT_EQ(tagInfo.nEndTime, infoReader.m_fileInfo.nEndTime) << name;
            EXPECT_EQ(0, std::memcmp(&tagInfo, &infoReader.m_fileInfo, sizeof tagInfo)) << name;
        }
        if (nPlay == 0) player.Close();
    }
}

}  // namespace
