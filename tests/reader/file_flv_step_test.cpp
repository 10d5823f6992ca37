// Key-frame steps against the search that probes pass after pass: on files
// with key frames at every frame, every 12 frames, every 2 seconds and at an
// irregular list of times, both give the same frame (time, type, payload),
// leave the reader where the next read gives the same frames, and answer
// the same, from every key frame forward and backward.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "reader/file_flv.h"
#include "reader_test_support.h"

namespace {

RecordingOptions Keys(int keyInterval, double seconds, bool audio) {
    RecordingOptions options;
    options.keyInterval = keyInterval;
    options.seconds = seconds;
    if (!audio) options.audioCodec = "";
    return options;
}

std::string EveryFrame() { return Recording("02_1_0_0_2020010112300500.flv", Keys(1, 0.6, true)); }
std::string Every12() { return Recording("02_2_0_0_2020010112300500.flv", Keys(12, 1.5, true)); }
std::string Every2Seconds() { return Recording("02_3_0_0_2020010112300500.flv", Keys(50, 4.1, false)); }
std::string Irregular() {
    RecordingOptions options = Keys(1000, 2.5, true);
    options.extraArgs = {"-force_key_frames", "0,0.32,0.4,1.52,1.56,2.44"};
    return Recording("02_5_0_0_2020010112300500.flv", options);
}
// Outside the name grammar: times from 0 in the file itself.
std::string Unnamed() { return Recording("unnamed.flv", Keys(12, 1.0, true)); }
std::string Mpeg4() {
    RecordingOptions options = Keys(12, 1.0, false);
    options.videoCodec = "mpeg4";
    options.extraArgs = {"-strict", "-1"};
    return Recording("02_6_0_0_2020010112300500.flv", options);
}
// Decoded pictures instead of filtered packets.
std::string Flv1Pictures() {
    RecordingOptions options = Keys(12, 1.0, false);
    options.videoCodec = "flv";
    return Recording("02_7_0_0_2020010112300500.flv", options);
}
std::string Matroska() {
    RecordingOptions options = Keys(12, 1.0, false);
    options.format = "matroska";
    options.timeOffsetSeconds = 1600000000;
    return Recording("steps.mkv", options);
}

// What a step answered and what the reader gives after it.
struct StepResult {
    int result = 0;
    FrameInfo frame{};
    std::vector<uint8_t> payload;
    uint64_t position = 0;
    std::vector<FrameCopy> next;
};

void ExpectSameFrame(const FrameInfo& a, const FrameInfo& b, const std::string& what) {
    EXPECT_EQ(uint64_t{a.nTimeStamp}, uint64_t{b.nTimeStamp}) << what;  // packed: compared by value
    EXPECT_EQ(a.nFrameType, b.nFrameType) << what;
    EXPECT_EQ(a.nDataLen, b.nDataLen) << what;
    EXPECT_EQ(a.nWidth, b.nWidth) << what;
    EXPECT_EQ(a.nHeight, b.nHeight) << what;
    EXPECT_EQ(a.nDataFormat, b.nDataFormat) << what;
    EXPECT_EQ(a.pData == nullptr, b.pData == nullptr) << what;
}

void ExpectSame(const StepResult& quick, const StepResult& probed, const std::string& what) {
    EXPECT_EQ(probed.result, quick.result) << what;
    ExpectSameFrame(probed.frame, quick.frame, what);
    EXPECT_TRUE(probed.payload == quick.payload) << what;
    EXPECT_EQ(probed.position, quick.position) << what;
    ASSERT_EQ(probed.next.size(), quick.next.size()) << what;
    for (size_t i = 0; i < probed.next.size(); ++i) {
        ExpectSameFrame(probed.next[i].info, quick.next[i].info, what + ", read " + std::to_string(i));
        EXPECT_TRUE(probed.next[i].data == quick.next[i].data) << what << ", read " << i;
    }
}

// Where a step starts: after a seek to a time, or after reading from the
// start (by byte for FLV) up to a given video frame, as a player does.
struct Origin {
    bool bSeek;
    uint64_t nTime;      // the time sought
    size_t nVideoFrame;  // or the video frames read
};

struct StepFile {
    const char* name;
    std::string (*make)();
};

class FileFlvStepAgreement : public ::testing::TestWithParam<StepFile> {
protected:
    void SetUp() override {
        path_ = GetParam().make();
        ASSERT_FALSE(path_.empty());
        CFileFLV reader;
        ASSERT_EQ(0, reader.Open(path_.c_str(), 0, 0, 0, 0));
        for (const FrameCopy& frame : ReadToEnd(reader)) {
            if (!IsVideo(frame.info)) continue;
            if (IsKey(frame.info)) keys_.push_back({videoFrames_, frame.info.nTimeStamp});
            ++videoFrames_;
        }
        ASSERT_GE(keys_.size(), 2u);
    }

    void Position(CFileFLV& reader, const Origin& origin) {
        ASSERT_EQ(0, reader.Open(path_.c_str(), 0, 0, 0, 0));
        if (origin.bSeek) {
            ASSERT_EQ(0, reader.SeekIFrame(origin.nTime, 0));
            return;
        }
        ASSERT_EQ(0, reader.SeekBegin());
        for (size_t seen = 0; seen <= origin.nVideoFrame;) {
            FrameInfo frame{};
            ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr));
            if (IsVideo(frame)) ++seen;
        }
    }

    StepResult Step(const Origin& origin, bool bForward, bool bProbing) {
        CFileFLV reader;
        Position(reader, origin);
        StepResult step;
        step.frame.nTimeStamp = 0;
        FrameInfo second{};
        second.nWidth = 0xA5A5A5A5;  // the second record is never written
        if (bProbing) {
            step.result = reader.StepIFrameByProbing(&step.frame, &second, bForward);
        } else {
            step.result =
                bForward ? reader.ForwardIFrame(&step.frame, &second) : reader.BackwardIFrame(&step.frame, &second);
        }
        EXPECT_EQ(0xA5A5A5A5u, second.nWidth);
        if (step.frame.pData != nullptr) step.payload.assign(step.frame.pData, step.frame.pData + step.frame.nDataLen);
        step.frame.pData = step.frame.pData != nullptr ? reinterpret_cast<uint8_t*>(1) : nullptr;
        step.position = reader.CurrentPosition();
        for (int i = 0; i < 3; ++i) {
            FrameCopy copy{};
            if (reader.ReadFrame(&copy.info, nullptr) != 0) break;
            if (copy.info.pData != nullptr) copy.data.assign(copy.info.pData, copy.info.pData + copy.info.nDataLen);
            copy.info.pData = nullptr;
            step.next.push_back(copy);
        }
        return step;
    }

    void ExpectAgreement(const Origin& origin, const std::string& what) {
        for (const bool bForward : {true, false}) {
            const std::string where = what + (bForward ? ", forward" : ", backward");
            const StepResult quick = Step(origin, bForward, false);
            const StepResult probed = Step(origin, bForward, true);
            ExpectSame(quick, probed, where);
        }
    }

    struct Key {
        size_t nVideoFrame;
        uint64_t nTime;
    };
    std::string path_;
    std::vector<Key> keys_;
    size_t videoFrames_ = 0;
};

// From each key frame after a seek to its time, and from the frame after it
// as reading from the start reaches it.
TEST_P(FileFlvStepAgreement, FromEveryKeyFrameAndTheFrameAfterIt) {
    for (const Key& key : keys_) {
        ExpectAgreement({true, key.nTime, 0}, "sought " + std::to_string(key.nTime));
        if (key.nVideoFrame + 1 < videoFrames_) {
            ExpectAgreement({false, 0, key.nVideoFrame + 1}, "read past key frame at " + std::to_string(key.nTime));
        }
    }
}

TEST_P(FileFlvStepAgreement, StepsWalkEveryKeyFrameInTurn) {
    CFileFLV quick;
    CFileFLV probed;
    Position(quick, {false, 0, 0});
    Position(probed, {false, 0, 0});
    for (const bool bForward : {true, false}) {
        for (size_t i = 0; i <= keys_.size(); ++i) {
            FrameInfo a{};
            FrameInfo b{};
            const int nQuick = bForward ? quick.ForwardIFrame(&a, nullptr) : quick.BackwardIFrame(&a, nullptr);
            const int nProbed = probed.StepIFrameByProbing(&b, nullptr, bForward);
            ASSERT_EQ(nProbed, nQuick) << "step " << i;
            ExpectSameFrame(b, a, "step " + std::to_string(i));
            ASSERT_EQ(probed.CurrentPosition(), quick.CurrentPosition()) << "step " << i;
            if (nQuick != 0) break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FileFlvStepAgreement,
                         ::testing::Values(StepFile{"everyFrame", EveryFrame}, StepFile{"every12", Every12},
                                           StepFile{"every2Seconds", Every2Seconds}, StepFile{"irregular", Irregular},
                                           StepFile{"unnamed", Unnamed}, StepFile{"mpeg4", Mpeg4},
                                           StepFile{"flv1Pictures", Flv1Pictures}, StepFile{"matroska", Matroska}),
                         [](const ::testing::TestParamInfo<StepFile>& info) { return std::string(info.param.name); });

}  // namespace
