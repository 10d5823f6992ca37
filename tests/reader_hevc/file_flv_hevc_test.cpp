// H.265 recordings in FLV tags of codec id 12 and MPEG-4 part 2 recordings
// in FLV, read through CFileFLV on FFmpeg 5.1.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/ffmpeg_owners.h"
#include "common/info_open_check.h"
#include "common/temp_dir.h"
#include "hevc_flv_writer.h"
#include "reader/file_flv.h"

namespace {

// A recording name; its start time is the base of relative stream times.
constexpr const char* kFileName = "02_1_0_0_2020010112300500.flv";

// What the reader adds to the stream times of this file, in microseconds.
uint64_t TimeBase(const CFileFLV& reader) {
    // Zero when the reader does not work in relative time, so the expected times are then the tag
    // times alone.
    return reader.IsRelativeTime() ? uint64_t{reader.m_fileInfo.nStartTime} : 0;
}

// Turns millisecond tag times into microseconds plus the base. For example, 40 ms with base 0
// gives 40000. The 1000ULL makes the product 64-bit, so large millisecond values cannot wrap in 32
// bits.
std::vector<uint64_t> ToFrameTimes(const std::vector<uint32_t>& ms, uint64_t base) {
    std::vector<uint64_t> times;
    for (uint32_t t : ms) times.push_back(base + t * 1000ULL);
    return times;
}

// Keeps the frame's info together with its own copy of the payload bytes. The checks use only
// data, never info.pData, after the reader has moved on.
struct FrameCopy {
    FrameInfo info;
    std::vector<uint8_t> data;
};

// Key and non-key video count as video. Audio and every other frame type do not.
bool IsVideoFrame(const FrameInfo& frame) {
    return frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY || frame.nFrameType == ZAZAVO_FRAME_VIDEO;
}

// Reads until ReadFrame returns non-zero and stores that code in pLastResult when it is given. The
// 100000 bound keeps a reader that never reports an end from hanging the test. A frame with null
// pData keeps an empty data vector, which VideoPayloads later drops.
std::vector<FrameCopy> ReadToEnd(CRecFile& reader, int* pLastResult = nullptr) {
    std::vector<FrameCopy> frames;
    for (int n = 0; n < 100000; ++n) {
        FrameInfo frame{};
        const int result = reader.ReadFrame(&frame, nullptr);
        if (result != 0) {
            if (pLastResult != nullptr) *pLastResult = result;
            break;
        }
        FrameCopy copy{frame, {}};
        if (frame.pData != nullptr) copy.data.assign(frame.pData, frame.pData + frame.nDataLen);
        frames.push_back(std::move(copy));
    }
    return frames;
}

// Video frames that carry a payload.
std::vector<FrameCopy> VideoPayloads(const std::vector<FrameCopy>& frames) {
    std::vector<FrameCopy> video;
    for (const FrameCopy& f : frames) {
        if (IsVideoFrame(f.info) && !f.data.empty()) video.push_back(f);
    }
    return video;
}

// NAL unit types of an Annex B access unit, in order.
std::vector<int> NalTypes(const std::vector<uint8_t>& au) {
    std::vector<int> types;
    // Finds each three-byte start code 00 00 01. A four-byte code 00 00 00 01 is found through its
    // last three bytes. The type is bits 1..6 of the first header byte, so header byte 0x40 gives
    // 32. i + 3 < size guarantees that au[i + 3] exists, and i += 2 plus ++i skips past the code.
    for (size_t i = 0; i + 3 < au.size(); ++i) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            types.push_back((au[i + 3] >> 1) & 0x3F);
            i += 2;
        }
    }
    return types;
}

// Each size test demands at least one byte after the start code.
bool StartsWithStartCode(const std::vector<uint8_t>& data) {
    return (data.size() > 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) ||
           (data.size() > 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1);
}

// Decodes the access units, each on its own, with FFmpeg's decoder (no
// extradata: the parameter sets must be in the stream) and counts the
// pictures that come out, the delayed ones included.
int CountDecodedPictures(AVCodecID codec, const std::vector<FrameCopy>& units) {
    // Returns -1 on any setup, packet or send failure, and no expected count can equal that value.
    const AVCodec* decoder = avcodec_find_decoder(codec);
    test_ffmpeg::CodecContextPtr context(avcodec_alloc_context3(decoder));
    if (!context || avcodec_open2(context.get(), decoder, nullptr) < 0) return -1;
    test_ffmpeg::FramePtr picture(av_frame_alloc());
    test_ffmpeg::PacketPtr packet(av_packet_alloc());
    int pictures = 0;
    // Pulls every picture that is ready. Only pictures with no decode_error_flags count, so
    // concealed or damaged output does not add to the total.
    const auto drain = [&] {
        while (avcodec_receive_frame(context.get(), picture.get()) == 0) {
            if ((picture->decode_error_flags) == 0) ++pictures;
            av_frame_unref(picture.get());
        }
    };
    for (const FrameCopy& unit : units) {
        // A fresh packet of exactly the unit's size per access unit, so the decoder sees each unit
        // alone.
        if (av_new_packet(packet.get(), static_cast<int>(unit.data.size())) < 0) return -1;
        std::memcpy(packet->data, unit.data.data(), unit.data.size());
        if (avcodec_send_packet(context.get(), packet.get()) < 0) return -1;
        av_packet_unref(packet.get());
        drain();
    }
    // A null packet puts the decoder in draining mode, so the pictures it holds back for
    // reordering come out and get counted.
    avcodec_send_packet(context.get(), nullptr);
    drain();
    return pictures;
}

class FlvHevcTest : public ::testing::Test {
protected:
    // Damaged inputs make FFmpeg log, and quiet logging keeps test output readable.
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }

    // Writes the source, changed by damage, under the recording name.
    std::string WriteRecording(const std::function<void(HevcFlvSource&)>& damage = nullptr) {
        // The declaration copies the shared source, so damage changes only this test's copy.
        HevcFlvSource source = SharedHevcSource();
        if (damage) damage(source);
        // Every call writes the same path, so a later call replaces the earlier file. EXPECT is
        // used here because gtest's ASSERT cannot be used in a function that returns a value.
        const std::string path = m_dir / kFileName;
        EXPECT_TRUE(WriteBytes(path, SerializeFlv(source)));
        return path;
    }

    // Each test gets its own directory, created and removed with the fixture.
    TempDir m_dir;
};

// The codec, filter, size and rate are rows of the codec table of the
// opening tests; here what that table does not see.
TEST_F(FlvHevcTest, OpensWithTheDurationOfTheTagsAndTheirSound) {
    const HevcFlvSource& source = SharedHevcSource();
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(WriteRecording().c_str(), 0, 0, 0, 0));
    EXPECT_EQ(25.0, double{reader.m_fileInfo.dFrameRate});
    // nDuration is compared in milliseconds against the source duration, with 200 ms of tolerance.
    EXPECT_NEAR(static_cast<int>(source.nDurationMs), int{reader.m_fileInfo.nDuration}, 200);
    EXPECT_TRUE(reader.HasAudioDecoder());
}

// The information-only opening finds the record and the times the same way.
TEST_F(FlvHevcTest, OpensForInformationAsForPlay) { ExpectInfoOpenAsPlayOpen(WriteRecording()); }

TEST_F(FlvHevcTest, ReadsEveryFrameAsADecodableAnnexBAccessUnit) {
    const HevcFlvSource& source = SharedHevcSource();
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(WriteRecording().c_str(), 0, 0, 0, 0));
    int last = 0;
    const std::vector<FrameCopy> frames = ReadToEnd(reader, &last);
    // 1 is the code ReadFrame gives at the end of the file, so reading stopped at the end and not
    // on an error.
    EXPECT_EQ(1, last);
    const std::vector<FrameCopy> video = VideoPayloads(frames);
    // One payload per encoded frame, so the sequence header and end-of-sequence tags give no video
    // payload.
    ASSERT_EQ(source.nVideoFrames, video.size());

    std::vector<uint64_t> keyTimes;
    std::multiset<uint64_t> times;
    for (const FrameCopy& f : video) {
        EXPECT_TRUE(StartsWithStartCode(f.data));
        const std::vector<int> types = NalTypes(f.data);
        if (f.info.nFrameType == ZAZAVO_FRAME_VIDEO_KEY) {
            keyTimes.push_back(f.info.nTimeStamp);
            // Parameter sets go in front of every key frame.
            EXPECT_GE(types.size(), 4u);
            // Types 32, 33 and 34 are HEVC's VPS, SPS and PPS. The check of at least four types
            // makes sure a coded picture follows and that begin() + 3 is in range.
            EXPECT_EQ((std::vector<int>{32, 33, 34}), std::vector<int>(types.begin(), types.begin() + 3));
        }
        times.insert(f.info.nTimeStamp);
    }
    const uint64_t base = TimeBase(reader);
    EXPECT_EQ(ToFrameTimes(source.keyFrameTimes, base), keyTimes);
    // Presentation times: tag time plus composition offset, so the B-frames
    // come out of order and every time appears once.
    const std::vector<uint64_t> presentation = ToFrameTimes(PresentationTimes(source), base);
    EXPECT_EQ(std::multiset<uint64_t>(presentation.begin(), presentation.end()), times);
    // Decode-order stamps would come out sorted. An unsorted sequence shows that composition
    // offsets were applied.
    EXPECT_FALSE(std::is_sorted(video.begin(), video.end(), [](const FrameCopy& a, const FrameCopy& b) {
        return a.info.nTimeStamp < b.info.nTimeStamp;
    }));

    // Each access unit decoded alone must give a picture, which shows that parameter sets and
    // start codes are complete without extradata.
    EXPECT_EQ(static_cast<int>(source.nVideoFrames), CountDecodedPictures(AV_CODEC_ID_HEVC, video));
    const bool audio = std::any_of(frames.begin(), frames.end(), [](const FrameCopy& f) {
        return f.info.nFrameType == ZAZAVO_FRAME_AUDIO && !f.data.empty();
    });
    EXPECT_TRUE(audio);
}

// The demuxer indexes key frames by decoding time, which for these B-frame
// streams lies 80 ms before the presentation time that frames carry: a seek
// lands on the first key frame whose decoding time is at or after the target.
TEST_F(FlvHevcTest, SeeksAndStepsBetweenTheEncodedKeyFrames) {
    const HevcFlvSource& source = SharedHevcSource();
    ASSERT_EQ(3u, source.keyFrameTimes.size());
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(WriteRecording().c_str(), 0, 0, 0, 0));
    const std::vector<uint64_t> keys = ToFrameTimes(source.keyFrameTimes, TimeBase(reader));

    // Skips audio until the first video frame after the seek. Each target is keys[1] - 500000, so
    // the frame must be the key frame at keys[1].
    const auto seekAndReadVideo = [&](uint64_t target) {
        ASSERT_EQ(0, reader.SeekIFrame(target, 0));
        FrameInfo frame{};
        do {
            frame = FrameInfo{};
            ASSERT_EQ(0, reader.ReadFrame(&frame, nullptr));
        } while (!IsVideoFrame(frame));
        EXPECT_EQ(uint32_t{ZAZAVO_FRAME_VIDEO_KEY}, frame.nFrameType);
        EXPECT_EQ(target + 500000, uint64_t{frame.nTimeStamp});
    };
    const auto step = [&](bool forward, uint64_t expected) {
        FrameInfo key{};
        ASSERT_EQ(0, forward ? reader.ForwardIFrame(&key, nullptr) : reader.BackwardIFrame(&key, nullptr));
        EXPECT_EQ(uint32_t{ZAZAVO_FRAME_VIDEO_KEY}, key.nFrameType);
        EXPECT_EQ(expected, uint64_t{key.nTimeStamp});
        // At least five bytes are needed so that reading pData[0] and pData[1] stays in bounds.
        // Two zero bytes are how an Annex B start code begins.
        ASSERT_GT(key.nDataLen, 4u);
        EXPECT_EQ(0, key.pData[0] | key.pData[1]);
    };
    FrameInfo none{};
    seekAndReadVideo(keys[1] - 500000);
    step(true, keys[2]);
    // There are exactly three key frames, so stepping forward from keys[2] returns 1.
    EXPECT_EQ(1, reader.ForwardIFrame(&none, nullptr));
    seekAndReadVideo(keys[1] - 500000);
    step(false, keys[0]);
    // Stepping back from keys[0] likewise returns 1.
    EXPECT_EQ(1, reader.BackwardIFrame(&none, nullptr));

    // Rewinding after stepping past both ends must still give every video frame, so the failed
    // steps left the reader usable.
    ASSERT_EQ(0, reader.SeekBegin());
    EXPECT_EQ(source.nVideoFrames, VideoPayloads(ReadToEnd(reader)).size());
}

// With B-frames the key frames' presentation times differ from their decode
// times: a seek lands on the first key frame at or after the time asked for,
// and a step from there finds the key frame just after or before that time,
// from each key frame and from between key frames.
TEST_F(FlvHevcTest, SeeksAndStepsFollowPresentationTimes) {
    const HevcFlvSource& source = SharedHevcSource();
    const std::string path = WriteRecording();
    CFileFLV opened;
    ASSERT_EQ(0, opened.Open(path.c_str(), 0, 0, 0, 0));
    const std::vector<uint64_t> keys = ToFrameTimes(source.keyFrameTimes, TimeBase(opened));
    ASSERT_GE(keys.size(), 2u);
    for (const uint64_t key : keys) {
        // Each origin is a key frame itself, half a second before it, or 40 ms after it.
        for (const uint64_t origin : {key, key - 500000, key + 40000}) {
            // The expected landing is the first key frame at or after the origin. When there is
            // none, for example 40 ms after the last key frame, SeekIFrame must return 1.
            const auto atOrAfter = std::lower_bound(keys.begin(), keys.end(), origin);
            // A fresh reader per origin so that earlier seeks cannot affect this one.
            CFileFLV reader;
            ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
            if (atOrAfter == keys.end()) {
                EXPECT_EQ(1, reader.SeekIFrame(origin, 0)) << origin;
                continue;
            }
            ASSERT_EQ(0, reader.SeekIFrame(origin, 0)) << origin;
            FrameInfo landed{};
            ASSERT_EQ(0, reader.ReadFrame(&landed, nullptr));
            EXPECT_EQ(*atOrAfter, uint64_t{landed.nTimeStamp}) << origin;
            EXPECT_EQ(ZAZAVO_FRAME_VIDEO_KEY, landed.nFrameType) << origin;
            for (const bool forward : {true, false}) {
                CFileFLV stepper;
                ASSERT_EQ(0, stepper.Open(path.c_str(), 0, 0, 0, 0));
                ASSERT_EQ(0, stepper.SeekIFrame(origin, 0));
                FrameInfo frame{};
                const int result =
                    forward ? stepper.ForwardIFrame(&frame, nullptr) : stepper.BackwardIFrame(&frame, nullptr);
                // Forward expects the first key frame strictly after the origin, and backward the
                // last one strictly before it. For example, from keys[1] the steps give keys[2]
                // and keys[0], and from keys[1] + 40000 they give keys[2] and keys[1].
                const auto after = std::upper_bound(keys.begin(), keys.end(), origin);
                const auto before = std::lower_bound(keys.begin(), keys.end(), origin);
                const bool exists = forward ? after != keys.end() : before != keys.begin();
                const std::string what = std::to_string(origin) + (forward ? " forward" : " backward");
                ASSERT_EQ(exists ? 0 : 1, result) << what;
                if (!exists) continue;
                const uint64_t expected = forward ? *after : *std::prev(before);
                EXPECT_EQ(expected, uint64_t{frame.nTimeStamp}) << what;
                EXPECT_EQ(ZAZAVO_FRAME_VIDEO_KEY, frame.nFrameType) << what;
                EXPECT_GT(frame.nDataLen, 0u) << what;
                // After a step, the reader's position is the time of the key frame it returned.
                EXPECT_EQ(expected, stepper.CurrentPosition()) << what;
            }
        }
    }
}

TEST_F(FlvHevcTest, AnotherSequenceHeaderOrEndOfSequenceGivesNoFrame) {
    const HevcFlvSource& source = SharedHevcSource();
    CFileFLV reader;
    // Inserts a copy of the first video tag (the sequence header) and of the last video tag before
    // video tag 40. The copy of the last tag gets tag 40's time.
    const std::string path = WriteRecording([](HevcFlvSource& s) {
        const std::vector<size_t> video = VideoTagIndexes(s);
        const FlvTag header = s.tags[video.front()];
        FlvTag eos = s.tags[video.back()];
        eos.nTime = s.tags[video[40]].nTime;
        s.tags.insert(s.tags.begin() + static_cast<long>(video[40]), {header, eos});
    });
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    const std::vector<FrameCopy> frames = ReadToEnd(reader);
    // The inserted tags must add no payload and no empty video frame.
    EXPECT_EQ(source.nVideoFrames, VideoPayloads(frames).size());
    for (const FrameCopy& f : frames) {
        if (IsVideoFrame(f.info)) {
            EXPECT_FALSE(f.data.empty());
        }
    }
}

// ---- Damaged recordings ------------------------------------------------------

using Damage = std::function<void(HevcFlvSource&)>;

// n counts video tags only. Audio and other tags in between are skipped through VideoTagIndexes.
FlvTag& VideoTag(HevcFlvSource& s, size_t n) { return s.tags[VideoTagIndexes(s)[n]]; }
// Video tag n counted from the first coded-units tag (tag 0 is the sequence header).
FlvTag& CodedTag(HevcFlvSource& s, size_t n) { return VideoTag(s, n + 1); }

// Keeps the 5 header bytes of the video tag body plus recordBytes bytes of the configuration
// record.
void CutSequenceHeader(HevcFlvSource& s, size_t recordBytes) {
    std::vector<uint8_t>& body = VideoTag(s, 0).body;
    body.resize(5 + recordBytes);
}

struct DamageCase {
    const char* name;
    Damage damage;
    bool decodes;          // the sequence header survives
    size_t missingFrames;  // coded-units packets that give no payload
};

// Video tag bodies have 5 header bytes before the record or the units, so body[5 + k] is byte k of
// the record. In the record, byte 21 holds the length size, byte 22 the array count, and bytes 26
// and 27 the first NAL length. In coded tags, body[1] is the packet type and the first length
// prefix starts at body[5]. Setting body[6] to 0x40 makes that length at least 0x400000.
const DamageCase kDamageCases[] = {
    {"no sequence header", [](HevcFlvSource& s) { s.tags.erase(s.tags.begin() + VideoTagIndexes(s)[0]); }, false, 0},
    {"sequence header without record", [](HevcFlvSource& s) { CutSequenceHeader(s, 0); }, false, 0},
    {"record cut in its fixed part", [](HevcFlvSource& s) { CutSequenceHeader(s, 20); }, false, 0},
    {"record cut in its arrays", [](HevcFlvSource& s) { CutSequenceHeader(s, 40); }, false, 0},
    {"record with more arrays than it holds", [](HevcFlvSource& s) { VideoTag(s, 0).body[5 + 22] = 200; }, false, 0},
    {"record with a NAL length past its end",
     [](HevcFlvSource& s) {
         std::vector<uint8_t>& body = VideoTag(s, 0).body;
         body[5 + 23 + 3] = 0xFF;
         body[5 + 23 + 4] = 0xFF;
     },
     false, 0},
    {"record with length size 3", [](HevcFlvSource& s) { VideoTag(s, 0).body[5 + 21] = 0xFE; }, false, 0},
    {"sequence header cut in its packet header", [](HevcFlvSource& s) { VideoTag(s, 0).body.resize(3); }, false, 0},
    {"coded units cut short", [](HevcFlvSource& s) { CodedTag(s, 5).body.resize(CodedTag(s, 5).body.size() / 2); },
     true, 1},
    {"coded units cut in the packet header", [](HevcFlvSource& s) { CodedTag(s, 6).body.resize(3); }, true, 1},
    {"coded units without payload", [](HevcFlvSource& s) { CodedTag(s, 7).body.resize(5); }, true, 1},
    {"length prefix too long", [](HevcFlvSource& s) { CodedTag(s, 8).body[6] = 0x40; }, true, 1},
    {"length prefix too short",
     [](HevcFlvSource& s) {
         std::vector<uint8_t>& body = CodedTag(s, 9).body;
         body[8] = static_cast<uint8_t>(body[8] - 1);
     },
     true, 1},
    {"zero length prefix", [](HevcFlvSource& s) { std::fill_n(CodedTag(s, 10).body.begin() + 5, 4, 0); }, true, 1},
    {"unknown packet type", [](HevcFlvSource& s) { CodedTag(s, 11).body[1] = 7; }, true, 1},
    {"key frame damaged", [](HevcFlvSource& s) { CodedTag(s, 0).body.resize(CodedTag(s, 0).body.size() - 10); }, true,
     1},
};

// One test over the whole table: each case is a file of its own, and the
// source is encoded once per test program.
TEST_F(FlvHevcTest, DamagedRecordingsGiveWhatHoldsUpAndNeverMore) {
    const HevcFlvSource& source = SharedHevcSource();
    for (const DamageCase& c : kDamageCases) {
        SCOPED_TRACE(c.name);
        CFileFLV reader;
        ASSERT_EQ(0, reader.Open(WriteRecording(c.damage).c_str(), 0, 0, 0, 0));
        VideoParam video{};
        reader.GetVideoParam(&video);
        // When the header is damaged, no codec and no filter are set up, and every video payload
        // is dropped.
        if (c.decodes) {
            EXPECT_STREQ("h265", video.szCodec);
            EXPECT_STREQ("hevc_mp4toannexb", reader.FilterName());
        } else {
            EXPECT_STREQ("", video.szCodec);
            EXPECT_EQ(nullptr, reader.FilterName());
        }
        int last = 0;
        const std::vector<FrameCopy> payloads = VideoPayloads(ReadToEnd(reader, &last));
        EXPECT_EQ(1, last);
        // For example, a cut coded tag costs exactly one of the source's frames and no others.
        EXPECT_EQ(c.decodes ? source.nVideoFrames - c.missingFrames : 0, payloads.size());
        for (const FrameCopy& f : payloads) EXPECT_TRUE(StartsWithStartCode(f.data));

        FrameInfo frame{};
        // Results of the steps are not checked, since a damaged file may have no key frame to step
        // to. Rewinding must still succeed, and the steps must return.
        EXPECT_EQ(0, reader.SeekBegin());
        reader.ForwardIFrame(&frame, nullptr);
        reader.BackwardIFrame(&frame, nullptr);
    }
}

TEST_F(FlvHevcTest, FileCutAnywhereNeverReadsPastTheEnd) {
    const std::vector<uint8_t> whole = SerializeFlv(SharedHevcSource());
    // 13 bytes is the FLV file header plus the first previous-tag-size field. The other sizes cut
    // inside tags at different points.
    for (size_t size : {size_t{13}, size_t{200}, whole.size() / 3, whole.size() / 2 + 7, whole.size() - 5}) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        const std::string path = m_dir / kFileName;
        ASSERT_TRUE(WriteBytes(path, cut));
        CFileFLV reader;
        // A cut file may fail to open, and that is accepted. If it opens, every payload must still
        // start with a start code.
        if (reader.Open(path.c_str(), 0, 0, 0, 0) != 0) continue;
        const std::vector<FrameCopy> frames = ReadToEnd(reader);
        for (const FrameCopy& f : VideoPayloads(frames)) EXPECT_TRUE(StartsWithStartCode(f.data)) << size;
    }
}

// ---- MPEG-4 part 2 -----------------------------------------------------------

class FlvMpeg4Test : public ::testing::Test {
protected:
    // The MPEG-4 file is written once for the whole suite. It is kept behind static pointers
    // because it is made in SetUpTestSuite and freed in TearDownTestSuite.
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_QUIET);
        s_dir = new TempDir();
        s_path = new std::string(*s_dir / kFileName);
        // A failed write fails the suite setup.
        ASSERT_TRUE(MakeMpeg4Flv(*s_path, 3));
    }
    static void TearDownTestSuite() {
        delete s_path;
        delete s_dir;
    }
    static TempDir* s_dir;
    static std::string* s_path;
};
TempDir* FlvMpeg4Test::s_dir = nullptr;
std::string* FlvMpeg4Test::s_path = nullptr;

TEST_F(FlvMpeg4Test, OpensForInformationAsForPlay) { ExpectInfoOpenAsPlayOpen(*s_path); }

// The codec, filter, size and rate at opening are a row of the codec table
// of the opening tests.
TEST_F(FlvMpeg4Test, OpensAsOneVideoStreamAndReadsEveryFrame) {
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(s_path->c_str(), 0, 0, 0, 0));
    EXPECT_NEAR(3000, int{reader.m_fileInfo.nDuration}, 200);

    int last = 0;
    const std::vector<FrameCopy> frames = ReadToEnd(reader, &last);
    EXPECT_EQ(1, last);
    const std::vector<FrameCopy> video = VideoPayloads(frames);
    ASSERT_EQ(75u, video.size());
    std::vector<uint64_t> keyTimes;
    for (const FrameCopy& f : video) {
        EXPECT_TRUE(StartsWithStartCode(f.data));
        if (f.info.nFrameType == ZAZAVO_FRAME_VIDEO_KEY) keyTimes.push_back(f.info.nTimeStamp);
    }
    ASSERT_EQ(3u, keyTimes.size());
    // Key frames one second apart in microseconds.
    EXPECT_EQ(1000000u, keyTimes[1] - keyTimes[0]);
    EXPECT_EQ(1000000u, keyTimes[2] - keyTimes[1]);
    // Every frame must decode alone, so the stream carries its own headers.
    EXPECT_EQ(75, CountDecodedPictures(AV_CODEC_ID_MPEG4, video));
    // The H.264 end of sequence that the muxer puts last does not change the codec.
    VideoParam param{};
    reader.GetVideoParam(&param);
    EXPECT_STREQ("mpeg4", param.szCodec);
}

TEST_F(FlvMpeg4Test, SeeksAndStepsBetweenKeyFrames) {
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(s_path->c_str(), 0, 0, 0, 0));
    std::vector<uint64_t> keys;
    // A full read first collects the key frame times. SeekIFrame then brings the reader back to
    // the first one.
    for (const FrameCopy& f : VideoPayloads(ReadToEnd(reader))) {
        if (f.info.nFrameType == ZAZAVO_FRAME_VIDEO_KEY) keys.push_back(f.info.nTimeStamp);
    }
    ASSERT_EQ(3u, keys.size());
    ASSERT_EQ(0, reader.SeekIFrame(keys[0], 0));
    FrameInfo key{};
    ASSERT_EQ(0, reader.ForwardIFrame(&key, nullptr));
    EXPECT_EQ(keys[1], uint64_t{key.nTimeStamp});
    key = FrameInfo{};
    ASSERT_EQ(0, reader.ForwardIFrame(&key, nullptr));
    EXPECT_EQ(keys[2], uint64_t{key.nTimeStamp});
    EXPECT_EQ(uint32_t{ZAZAVO_FRAME_VIDEO_KEY}, key.nFrameType);
    key = FrameInfo{};
    ASSERT_EQ(0, reader.BackwardIFrame(&key, nullptr));
    EXPECT_EQ(keys[1], uint64_t{key.nTimeStamp});
    key = FrameInfo{};
    ASSERT_EQ(0, reader.BackwardIFrame(&key, nullptr));
    EXPECT_EQ(keys[0], uint64_t{key.nTimeStamp});
    key = FrameInfo{};
    // No key frame before keys[0], so the third step back returns 1.
    EXPECT_EQ(1, reader.BackwardIFrame(&key, nullptr));
}

}  // namespace
