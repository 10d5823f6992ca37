// Inputs that the reader fuzzer found troublesome, kept as regression tests:
// each file of reader_findings/ plays through the reader exports within a
// time bound and without breaking a rule (see common/reader_exercise.h).
#include <dirent.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/reader_exercise.h"
#include "common/temp_dir.h"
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

TEST(ReaderFindings, EachPlaysThroughInTime) {
    av_log_set_level(AV_LOG_QUIET);
    const std::vector<std::string> names = FindingNames();
    ASSERT_FALSE(names.empty());
    TempDir folder;
    // Under the recording name the fuzzer used.
    const std::string path = folder / "02_1_0_0_2020010112300500.flv";
    for (const std::string& name : names) {
        std::ifstream in(std::string(DZO_READER_FINDINGS) + "/" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

}  // namespace
