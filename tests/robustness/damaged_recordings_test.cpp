// Damaged recordings: every kind of recording the library plays, cut off at
// 50 points and with random bytes changed in 200 copies (fixed seeds), goes
// through the reader exports as a player uses them. Whatever the damage, no
// answer breaks the exports' rules, nothing is read or written out of bounds
// (the sanitizer build checks), no reader is left behind, and every file is
// done within a time bound. The opening for information answers as the
// opening for play.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/info_open_check.h"
#include "common/reader_exercise.h"
#include "common/recordings.h"
#include "common/temp_dir.h"
#include "reader/rec_file_cache.h"
#include "reader_hevc/hevc_flv_writer.h"

namespace {

constexpr int kCutPoints = 50;
constexpr int kChangedCopies = 200;
// Far more reads than a 1-second recording holds: the bound matters only for
// a reader that never reaches an end.
constexpr int kMaxReads = 3000;
// Seconds that one damaged file may take, sanitizer build included; the
// whole file normally takes milliseconds.
constexpr double kMaxSecondsPerFile = 20.0;

// Kinds of recording, 160x120, 1 second, every frame a key frame at 50 fps
// (the H.265 one: every other frame at 25 fps): small, and key-frame steps
// stay short, for a step back probes 200 microseconds at a time, each probe a
// seek that costs FFmpeg's parser large allocations, slow under the sanitizers.
RecordingOptions BaseOptions() {
    RecordingOptions options;
    options.seconds = 1.0;
    options.frameRate = 50;
    options.keyInterval = 1;
    options.audioSampleRate = 8000;
    return options;
}

struct Kind {
    const char* name;
    RecordingOptions options;
    bool bHevc;  // H.265 in FLV tags of codec id 12, written by the test writer
};

void PrintTo(const Kind& kind, std::ostream* pOut) { *pOut << kind.name; }

std::vector<Kind> Kinds() {
    RecordingOptions videoOnly = BaseOptions();
    videoOnly.audioCodec = "";
    RecordingOptions audioOnly = BaseOptions();
    audioOnly.videoCodec = "";
    RecordingOptions mpeg4 = BaseOptions();
    mpeg4.videoCodec = "mpeg4";
    mpeg4.extraArgs = {"-strict", "-1"};
    return {{"H264Aac", BaseOptions(), false},
            {"H264Only", videoOnly, false},
            {"AacOnly", audioOnly, false},
            {"Mpeg4Aac", mpeg4, false},
            {"H265Aac", BaseOptions(), true}};
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> EncodeKind(const TempDir& folder, const Kind& kind) {
    const std::string path = folder / (std::string(kind.name) + ".flv");
    if (kind.bHevc) {
        HevcFlvSource source;
        if (!EncodeHevcSource(folder.path(), 1, &source, 160, 120, 2)) return {};
        if (!WriteBytes(path, SerializeFlv(source))) return {};
    } else if (MakeRecording(path, kind.options).empty()) {
        return {};
    }
    return ReadBytes(path);
}

// The bytes of each kind, made once per test program.
const std::vector<uint8_t>& KindBytes(const Kind& kind) {
    static TempDir s_folder;
    static std::map<std::string, std::vector<uint8_t>> s_bytesByKind;
    auto found = s_bytesByKind.find(kind.name);
    if (found == s_bytesByKind.end()) found = s_bytesByKind.emplace(kind.name, EncodeKind(s_folder, kind)).first;
    return found->second;
}

// Between 1 and 16 bytes, anywhere in the file, each set to another value.
void ChangeBytes(std::vector<uint8_t>* pBytes, uint32_t nSeed) {
    std::mt19937 random(nSeed);
    const int nChanges = 1 + static_cast<int>(random() % 16);
    for (int i = 0; i < nChanges; ++i) {
        const size_t nAt = random() % pBytes->size();
        (*pBytes)[nAt] = static_cast<uint8_t>((*pBytes)[nAt] ^ (1 + random() % 255));
    }
}

class DamagedRecordings : public testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }

    void SetUp() override {
        whole_ = KindBytes(GetParam());
        ASSERT_GT(whole_.size(), 1000u) << "ffmpeg could not make the recording";
    }

    // Plays the bytes as a recording named like one of channel 1.
    void Play(const std::vector<uint8_t>& bytes, const std::string& damage) {
        ASSERT_TRUE(WriteBytes(path_, bytes));
        const auto start = std::chrono::steady_clock::now();
        ReaderExercise exercise;
        exercise.PlayThrough(path_, kMaxReads, 1);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(exercise.fault(), "") << damage;
        EXPECT_LT(seconds, kMaxSecondsPerFile) << damage;
        EXPECT_EQ(CRecFileCache::Instance().Size(), 0u) << damage;
        // The check opens it for its information alone (under the
        // sanitizers: without reading out of bounds) and answers 0 or 1,
        // and that opening answers as the opening for play.
        TerminalInfo terminal{};
        IONameInfo ioName{};
        const int nCheck = ZAZAVO_CheckFile(path_.c_str(), 0, 0, 1, &terminal, &ioName);
        EXPECT_TRUE(nCheck == 0 || nCheck == 1) << damage;
        SCOPED_TRACE(damage);
        ExpectInfoOpenAsPlayOpen(path_);
    }

    TempDir folder_;
    const std::string path_ = folder_ / "02_1_0_0_2020010112300500.flv";
    std::vector<uint8_t> whole_;
};

TEST_P(DamagedRecordings, IntactPlaysThrough) {
    ASSERT_TRUE(WriteBytes(path_, whole_));
    ReaderExercise exercise;
    const bool bVideo = GetParam().options.videoCodec != "";
    ASSERT_EQ(exercise.Open(path_), bVideo);
    if (!bVideo) return;
    EXPECT_GE(exercise.Read(kMaxReads), 25);
    exercise.Close();
    EXPECT_EQ(exercise.fault(), "");
}

TEST_P(DamagedRecordings, CutOff) {
    std::vector<uint8_t> bytes;
    for (int nPoint = 0; nPoint < kCutPoints; ++nPoint) {
        const size_t nSize = whole_.size() * static_cast<size_t>(nPoint) / kCutPoints;
        bytes.assign(whole_.begin(), whole_.begin() + static_cast<std::ptrdiff_t>(nSize));
        Play(bytes, "cut at " + std::to_string(nSize) + " of " + std::to_string(whole_.size()));
    }
}

TEST_P(DamagedRecordings, BytesChanged) {
    std::vector<uint8_t> bytes;
    for (uint32_t nSeed = 1; nSeed <= kChangedCopies; ++nSeed) {
        bytes = whole_;
        ChangeBytes(&bytes, nSeed);
        Play(bytes, "bytes changed with seed " + std::to_string(nSeed));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedRecordings, testing::ValuesIn(Kinds()),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
