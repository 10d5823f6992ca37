// Key-frame steps against reading the file from the start: on files with key
// frames at every frame, every 12 frames, every 2 seconds and at an irregular
// list of times, a step gives the key frame that reading finds next or
// before (time, type, payload), leaves the reader where reading on gives the
// video frames that follow it, and answers 1 where there is none.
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
// One reference frame and a scene cut at 3 s that x264 codes as an I picture
// without IDR, its tag flagged inter: FFmpeg's parser gives it as a key frame.
std::string SceneCutOneReference() {
    RecordingOptions options = Keys(200, 4.0, false);
    options.extraArgs = {"-vf", "negate=enable='between(t,1,2)+between(t,3,4)'", "-x264-params",
                         "keyint=200:min-keyint=200:scenecut=40:ref=1:bframes=0"};
    return Recording("02_10_0_0_2020010112300500.flv", options);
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

// The truth is what reading the file from the start gives: the key frames in
// order, each with its payload and the video frames that follow it.
class FileFlvStepAgreement : public ::testing::TestWithParam<StepFile> {
protected:
    struct Key {
        size_t nVideoFrame;
        uint64_t nTime;
    };

    void SetUp() override {
        path_ = GetParam().make();
        ASSERT_FALSE(path_.empty());
        CFileFLV reader;
        ASSERT_EQ(0, reader.Open(path_.c_str(), 0, 0, 0, 0));
        ASSERT_EQ(0, reader.SeekBegin());
        for (const FrameCopy& frame : ReadToEnd(reader)) {
            if (!IsVideo(frame.info)) continue;
            if (IsKey(frame.info)) keys_.push_back({videoFrames_.size(), frame.info.nTimeStamp});
            videoFrames_.push_back(frame);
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

    // The key frame a step from nTime must reach, or nullptr when it must fail.
    const Key* Expected(uint64_t nTime, bool bForward) const {
        const Key* pFound = nullptr;
        for (const Key& key : keys_) {
            if (bForward && key.nTime > nTime) return &key;
            if (!bForward && key.nTime < nTime) pFound = &key;
        }
        return pFound;
    }

    // Steps from the origin and checks the frame, the position and the video
    // frames read after it against reading from the start.
    void ExpectStep(const Origin& origin, bool bForward, const std::string& what) {
        CFileFLV reader;
        Position(reader, origin);
        const uint64_t nFrom = reader.CurrentPosition();
        FrameInfo frame{};
        FrameInfo second{};
        second.nWidth = 0xA5A5A5A5;  // the second record is never written
        const int nResult = bForward ? reader.ForwardIFrame(&frame, &second) : reader.BackwardIFrame(&frame, &second);
        EXPECT_EQ(0xA5A5A5A5u, second.nWidth) << what;
        const Key* pKey = Expected(nFrom, bForward);
        ASSERT_EQ(pKey != nullptr ? 0 : 1, nResult) << what;
        if (pKey == nullptr) return;
        const FrameCopy& truth = videoFrames_[pKey->nVideoFrame];
        EXPECT_EQ(uint64_t{truth.info.nTimeStamp}, uint64_t{frame.nTimeStamp}) << what;
        EXPECT_EQ(truth.info.nFrameType, frame.nFrameType) << what;
        ASSERT_EQ(truth.info.nDataLen, frame.nDataLen) << what;
        EXPECT_EQ(0, std::memcmp(truth.data.data(), frame.pData, frame.nDataLen)) << what;
        EXPECT_EQ(uint64_t{truth.info.nTimeStamp}, reader.CurrentPosition()) << what;
        // Reading on gives the video frames that follow the key frame.
        size_t nNext = pKey->nVideoFrame + 1;
        for (int nRead = 0; nRead < 12 && nNext < videoFrames_.size() && nNext <= pKey->nVideoFrame + 3; ++nRead) {
            FrameCopy copy{};
            ASSERT_EQ(0, reader.ReadFrame(&copy.info, nullptr)) << what;
            if (!IsVideo(copy.info)) continue;
            const FrameCopy& next = videoFrames_[nNext++];
            EXPECT_EQ(uint64_t{next.info.nTimeStamp}, uint64_t{copy.info.nTimeStamp}) << what << ", read " << nRead;
            ASSERT_EQ(next.info.nDataLen, copy.info.nDataLen) << what << ", read " << nRead;
            EXPECT_EQ(0, std::memcmp(next.data.data(), copy.info.pData, copy.info.nDataLen)) << what;
        }
    }

    void ExpectSteps(const Origin& origin, const std::string& what) {
        ExpectStep(origin, true, what + ", forward");
        ExpectStep(origin, false, what + ", backward");
    }

    std::string path_;
    std::vector<Key> keys_;
    std::vector<FrameCopy> videoFrames_;
};

// From each key frame after a seek to its time, from the frame after it as
// reading from the start reaches it, and from the last frame of the file.
TEST_P(FileFlvStepAgreement, FromEveryKeyFrameAndTheFrameAfterIt) {
    for (const Key& key : keys_) {
        ExpectSteps({true, key.nTime, 0}, "sought " + std::to_string(key.nTime));
        if (key.nVideoFrame + 1 < videoFrames_.size()) {
            ExpectSteps({false, 0, key.nVideoFrame + 1}, "read past key frame at " + std::to_string(key.nTime));
        }
    }
    ExpectSteps({false, 0, videoFrames_.size() - 1}, "read to the last frame");
}

// Forward from the first frame to the last key frame, then backward to the
// first: every key frame in turn, then 1.
TEST_P(FileFlvStepAgreement, StepsWalkEveryKeyFrameInTurn) {
    CFileFLV reader;
    Position(reader, {false, 0, 0});
    for (size_t i = 1; i < keys_.size(); ++i) {
        FrameInfo frame{};
        ASSERT_EQ(0, reader.ForwardIFrame(&frame, nullptr)) << "forward step " << i;
        EXPECT_EQ(keys_[i].nTime, uint64_t{frame.nTimeStamp}) << "forward step " << i;
    }
    FrameInfo frame{};
    EXPECT_EQ(1, reader.ForwardIFrame(&frame, nullptr));
    Position(reader, {true, keys_.back().nTime, 0});
    for (size_t i = keys_.size() - 1; i-- > 0;) {
        FrameInfo back{};
        ASSERT_EQ(0, reader.BackwardIFrame(&back, nullptr)) << "backward to key " << i;
        EXPECT_EQ(keys_[i].nTime, uint64_t{back.nTimeStamp}) << "backward to key " << i;
        EXPECT_EQ(keys_[i].nTime, reader.CurrentPosition()) << "backward to key " << i;
    }
    EXPECT_EQ(1, reader.BackwardIFrame(&frame, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Files, FileFlvStepAgreement,
                         ::testing::Values(StepFile{"everyFrame", EveryFrame}, StepFile{"every12", Every12},
                                           StepFile{"every2Seconds", Every2Seconds}, StepFile{"irregular", Irregular},
                                           StepFile{"unnamed", Unnamed}, StepFile{"mpeg4", Mpeg4},
                                           StepFile{"flv1Pictures", Flv1Pictures}, StepFile{"matroska", Matroska},
                                           StepFile{"sceneCutOneReference", SceneCutOneReference}),
                         [](const ::testing::TestParamInfo<StepFile>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// What steps cost over a file with B-frames (decode and presentation times
// differ), in the demuxer's packet reads and seeks. The runs read by one walk
// join up in what the reader learns, so a later walk over the same stretch
// reads it at most once more, and a walk over what is known costs a seek and
// a packet for each key frame delivered.
TEST(FileFlvStepCost, WalksOverBFramesReadEachStretchAboutOnce) {
    RecordingOptions options = Keys(25, 4.0, true);
    options.extraArgs = {"-bf", "2"};
    const std::string path = Recording("02_8_0_0_2020010112300500.flv", options);
    ASSERT_FALSE(path.empty());
    std::vector<uint64_t> keys;
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    const std::vector<FrameCopy> frames = ReadToEnd(reader);
    for (const FrameCopy& frame : frames) {
        if (IsVideo(frame.info) && IsKey(frame.info)) keys.push_back(frame.info.nTimeStamp);
    }
    ASSERT_EQ(4u, keys.size());
    // The packets from the last key frame on, which only a walk forward reads.
    size_t nTail = 0;
    for (const FrameCopy& frame : frames) nTail += frame.info.nTimeStamp >= keys.back() ? 1 : 0;

    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    ASSERT_EQ(0, reader.SeekIFrame(keys.back(), 0));
    struct Walk {
        const char* what;
        bool bForward;
        uint64_t nMaxReads;
        uint64_t nMaxSeeks;
    };
    const size_t nSteps = keys.size() - 1;
    const Walk walks[] = {
        {"back from the last key frame", false, frames.size() + 2 * nSteps, 3 * nSteps},
        {"forward over what the walk back read", true, nTail + 2 * nSteps, 2 * nSteps},
        {"back again", false, 2 * nSteps, nSteps},
    };
    for (const Walk& walk : walks) {
        const uint64_t nReads = reader.Counts().nPacketsRead;
        const uint64_t nSeeks = reader.Counts().nSeeks;
        FrameInfo frame{};
        size_t nDone = 0;
        while ((walk.bForward ? reader.ForwardIFrame(&frame, nullptr) : reader.BackwardIFrame(&frame, nullptr)) == 0) {
            ++nDone;
        }
        EXPECT_EQ(nSteps, nDone) << walk.what;
        EXPECT_LE(reader.Counts().nPacketsRead - nReads, walk.nMaxReads) << walk.what;
        EXPECT_LE(reader.Counts().nSeeks - nSeeks, walk.nMaxSeeks) << walk.what;
    }
}

// Steps between key frames far apart (2 s of 25 fps video with audio) from
// the key frame just read walk the FLV tags instead of reading the packets
// between: each step reads the key frame found and then delivers it, two
// seeks and a few packets, however many packets lie between; the steps back
// over the same key frames take the way the walks forward noted, and a step
// forward from the last key frame reads nothing. Both give the key frames
// that reading the file gives.
TEST(FileFlvStepCost, StepsFromAKeyFrameReadOnlyTheNextOne) {
    const std::string path = Recording("02_9_0_0_2020010112300500.flv", Keys(50, 8.1, true));
    ASSERT_FALSE(path.empty());
    std::vector<uint64_t> keys;
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    for (const FrameCopy& frame : ReadToEnd(reader)) {
        if (IsVideo(frame.info) && IsKey(frame.info)) keys.push_back(frame.info.nTimeStamp);
    }
    ASSERT_EQ(5u, keys.size());
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    FrameInfo frame{};
    ASSERT_EQ(0, reader.SeekIFrame(keys.front(), 0));
    ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr));  // reading stands after the first key frame
    ASSERT_EQ(keys.front(), frame.nTimeStamp);
    for (const bool bForward : {true, false}) {
        std::vector<uint64_t> stepped;
        for (;;) {
            const uint64_t nReads = reader.Counts().nPacketsRead;
            const uint64_t nSeeks = reader.Counts().nSeeks;
            frame = FrameInfo{};
            if ((bForward ? reader.ForwardIFrame(&frame, nullptr) : reader.BackwardIFrame(&frame, nullptr)) != 0) {
                // Past the last key frame, the tags up to the end of the
                // file tell that there is none: nothing is read or sought.
                if (bForward) {
                    EXPECT_EQ(nReads + nSeeks, reader.Counts().nPacketsRead + reader.Counts().nSeeks);
                }
                break;
            }
            stepped.push_back(frame.nTimeStamp);
            EXPECT_LE(reader.Counts().nPacketsRead - nReads, 4u) << bForward << " to " << frame.nTimeStamp;
            EXPECT_LE(reader.Counts().nSeeks - nSeeks, 2u) << bForward << " to " << frame.nTimeStamp;
        }
        std::vector<uint64_t> expected(keys.begin() + 1, keys.end());
        if (!bForward) expected.assign(keys.rbegin() + 1, keys.rend());
        EXPECT_EQ(expected, stepped) << (bForward ? "forward" : "back");
    }
}

// Steps and seeks to a key frame whose B-frames are decoded before it is
// shown: the packets from the start up to it cost little, however long the
// file. Right after opening, reading stands at the start, and a run from the
// first key frame cannot see the decode times before it; after reading past
// the second key frame, the demuxer's index holds it, and a run from it
// cannot either. Neither may read on to the end of the file.
TEST(FileFlvStepCost, MovesToAKeyFrameNearTheStartReadOnlyThePacketsUpToIt) {
    RecordingOptions options = Keys(50, 8.1, true);
    options.extraArgs = {"-bf", "2"};
    const std::string path = Recording("02_9_0_0_2020010112300500.flv", options);
    ASSERT_FALSE(path.empty());
    std::vector<uint64_t> keys;
    std::vector<size_t> packetsBefore;  // the packets read from the start up to each key frame
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    const std::vector<FrameCopy> frames = ReadToEnd(reader);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!IsVideo(frames[i].info) || !IsKey(frames[i].info)) continue;
        keys.push_back(frames[i].info.nTimeStamp);
        packetsBefore.push_back(i);
    }
    ASSERT_EQ(5u, keys.size());
    ASSERT_GT(keys.front(), kNamedStartUs);  // the first key frame is shown after the file's start
    // A few packets to cover the B-frames' decode times, and the key frame
    // read again to deliver it.
    constexpr size_t kFew = 8;
    struct Move {
        const char* what;
        size_t nReadFirst;  // frames read after opening
        std::function<int(CFileFLV&, FrameInfo*)> run;
        size_t nKey;  // the key frame that a step delivers or a seek leaves to be read next
    };
    const Move moves[] = {
        {"forward step", 0, [](CFileFLV& r, FrameInfo* f) { return r.ForwardIFrame(f, nullptr); }, 0},
        {"seek to the start", 0, [](CFileFLV& r, FrameInfo*) { return r.SeekIFrame(kNamedStartUs, 0); }, 0},
        {"seek to the first key frame", 0, [&](CFileFLV& r, FrameInfo*) { return r.SeekIFrame(keys[0], 0); }, 0},
        {"seek back to the second key frame", packetsBefore[1] + 10,
         [&](CFileFLV& r, FrameInfo*) { return r.SeekIFrame(keys[1], 0); }, 1},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.what);
        ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
        FrameInfo frame{};
        for (size_t i = 0; i < move.nReadFirst; ++i) ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr));
        const uint64_t nReads = reader.Counts().nPacketsRead;
        frame = FrameInfo{};
        ASSERT_EQ(0, move.run(reader, &frame));
        EXPECT_LE(reader.Counts().nPacketsRead - nReads, packetsBefore[move.nKey] + kFew);
        if (frame.nTimeStamp == 0) {
            ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr));
        }
        EXPECT_EQ(keys[move.nKey], frame.nTimeStamp);
        EXPECT_TRUE(IsKey(frame));
    }
}

}  // namespace
