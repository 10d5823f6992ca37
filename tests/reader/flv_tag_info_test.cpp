// The information of an FLV recording read from its tags alone: the same
// answer as the demuxer's opening where it answers, in at most two reads for
// the recordings recorders write, and the demuxer's answer wherever the tags
// leave a doubt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/flv_tags.h"
#include "common/info_open_check.h"
#include "common/temp_dir.h"
#include "reader/file_flv.h"
#include "reader/flv/avc_picture_size.h"
#include "reader/flv/flv_info_tags.h"
#include "reader/flv/flv_metadata.h"
#include "reader/flv/flv_tag_info.h"
#include "reader/input/file_source.h"
#include "reader/input/memory_source.h"
#include "reader_test_support.h"

namespace {

// Returns the whole file as bytes in a string; a path that cannot be opened gives an empty string.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The answer starts as NotSure and the counters as zero, which is exactly what AnswerFromTags
// returns when the file will not open.
struct TagAnswer {
    FlvTagInfoAnswer answer = FlvTagInfoAnswer::NotSure;
    OpenFileInfo info{};
    uint64_t nReads = 0;
    uint64_t nBytesRead = 0;
};

TagAnswer AnswerFromTags(const std::string& path) {
    TagAnswer result;
    auto file = CFileSource::Open(path.c_str());
    if (file == nullptr) return result;
    // The source is given kMostFlvInfoBytes as its limit and counts the reads and bytes behind the
    // answer, so the tests can bound them.
    CReadOnceSource source(std::move(file), kMostFlvInfoBytes);
    result.answer = ReadFlvInfoFromTags(&source, path.c_str(), 3, &result.info);
    result.nReads = source.Reads();
    result.nBytesRead = source.BytesRead();
    return result;
}

// Sets only the picture size and length; every other recording option keeps its default.
RecordingOptions Options(int width, int height, double seconds) {
    RecordingOptions options;
    options.width = width;
    options.height = height;
    options.seconds = seconds;
    return options;
}

struct Kind {
    const char* name;
    std::function<std::string()> make;
};

// What recorders write: H.264 with AAC, G.711 or no audio, B-frames, picture
// sizes whose SPS crops, a recorder's name, absolute times.
std::vector<Kind> RecorderKinds() {
    // Each entry makes its recording only when called, so a failure shows up under that kind's
    // trace.
    return {
        {"NamedH264Aac", NamedH264Aac},
        {"PlainH264Aac", PlainH264Aac},
        {"H264Alaw", [] { return H264With("pcm_alaw"); }},
        {"H264Mulaw", [] { return H264With("pcm_mulaw"); }},
        {"VideoOnly", [] { return VideoOnlyFlv(2.0); }},
        {"Stepping", SteppingFlv},
        {"BFrames",
         [] {
             RecordingOptions options = Options(160, 120, 3.0);
             options.extraArgs = {"-bf", "2"};
             return Recording("tags_bframes.flv", options);
         }},
        {"Cropped38x22",
         [] {
             RecordingOptions options = Options(38, 22, 2.0);
             options.videoSource = "testsrc";
             return Recording("tags_38x22.flv", options);
         }},
        {"D1Stereo",
         [] {
             RecordingOptions options = Options(704, 576, 4.0);
             options.keyInterval = 50;
             options.audioSampleRate = 44100;
             options.audioChannels = 2;
             return Recording("tags_704x576.flv", options);
         }},
        {"Absolute",
         [] {
             RecordingOptions options;
             // An offset of 1.6e9 seconds makes the times absolute rather than starting near zero.
             options.timeOffsetSeconds = 1600000000.0;
             return Recording("tags_absolute.flv", options);
         }},
    };
}

// For each recorder kind, the tags must answer, within the read bounds, with exactly what the
// demuxer's info open gives.
TEST(FlvTagInfo, RecordingsAnswerFromTwoReadsAsTheDemuxerDoes) {
    QuietFfmpeg();
    for (const Kind& kind : RecorderKinds()) {
        SCOPED_TRACE(kind.name);
        const std::string path = kind.make();
        ASSERT_FALSE(path.empty());
        const TagAnswer tags = AnswerFromTags(path);
        ASSERT_EQ(FlvTagInfoAnswer::Answered, tags.answer);
        EXPECT_LE(tags.nReads, 2u);
        const auto nSize = static_cast<uint64_t>(ReadWhole(path).size());
        // The bytes read are bounded by the file's size, or by the head and tail windows together
        // when those are larger.
        EXPECT_LE(tags.nBytesRead, std::max<uint64_t>(nSize, kFlvInfoHeadBytes + kFlvInfoTailBytes));
        // The demuxer's info-only open is the reference; its whole OpenFileInfo must equal the
        // tags' answer byte for byte.
        CFileFLV demuxed{CFileFLV::InfoOnly{}};
        ASSERT_EQ(0, demuxed.OpenForInfo(path.c_str(), 3));
        EXPECT_EQ(0, std::memcmp(&demuxed.m_fileInfo, &tags.info, sizeof(OpenFileInfo)));
        EXPECT_GT(int32_t{tags.info.nDuration}, 0);
        ExpectInfoOpenAsPlayOpen(path);
    }
}

// Files whose tags the demuxer reads in ways the tags alone do not tell go
// to the demuxer, and the answer stays the demuxer's.
TEST(FlvTagInfo, WhatTheTagsDoNotTellIsLeftToTheDemuxer) {
    QuietFfmpeg();
    const std::string recording = ReadWhole(NamedH264Aac());
    ASSERT_GT(recording.size(), 10000u);
    std::string noRate = recording;
    // Changing one letter of the "framerate" key keeps every length and trailer intact, so only
    // the stated rate disappears.
    const size_t nRateKey = noRate.find("framerate");
    ASSERT_NE(std::string::npos, nRateKey);
    noRate[nRateKey] = 'F';
    TempDir folder;
    // In these cases, Cut drops the last seven bytes (the trailer and three bytes of the last
    // tag's data), and ZerosAfter leaves 300000 zero bytes after complete tags.
    const std::vector<std::pair<const char*, std::function<std::string()>>> cases = {
        {"Mp3Audio", [] { return H264With("libmp3lame"); }},
        {"Mpeg4Video", Mpeg4Flv},
        {"AudioOnly", AudioOnlyFlv},
        {"RateOutsideTheUsual",
         [] {
             // A rate of 60 frames per second with no audio stream.
             return Recording("tags_fps60.flv", [] {
                 RecordingOptions options;
                 options.frameRate = 60;
                 options.audioCodec = "";
                 return options;
             }());
         }},
        {"KeyFrameIndex",
         [] {
             RecordingOptions options;
             options.extraArgs = {"-flvflags", "add_keyframe_index"};
             return Recording("tags_index.flv", options);
         }},
        {"NoStatedRate", [&] { return folder.WriteFile("norate.flv", noRate); }},
        {"Cut", [&] { return folder.WriteFile("cut.flv", recording.substr(0, recording.size() - 7)); }},
        {"ZerosAfter", [&] { return folder.WriteFile("zeros.flv", recording + std::string(300000, '\0')); }},
        {"Matroska", H265Mkv},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        const std::string path = make();
        ASSERT_FALSE(path.empty());
        // The tags alone must decline every one of these files, leaving the answer to the demuxer.
        EXPECT_EQ(FlvTagInfoAnswer::NotSure, AnswerFromTags(path).answer);
        ExpectInfoOpenAsPlayOpen(path);
    }
}

// The header announces audio, the video starts at 400 ms, and the first
// audio tag, stamped 0, comes only after the first key frame: the tags must
// not answer from the video alone, and where they answer they answer as the
// demuxer does, whose first times include that audio.
TEST(FlvTagInfo, WaitsForTheAudioTheHeaderAnnounces) {
    QuietFfmpeg();
    RecordingOptions options;
    options.audioCodec = "pcm_alaw";
    options.audioSampleRate = 8000;
    // The audio starts at 0 and the video 0.4 s later, so the first audio tag is stamped before
    // the first picture.
    options.audioDelaySeconds = 0.0;
    options.videoDelaySeconds = 0.4;
    const std::string source = Recording("tags_late_audio_source.flv", options);
    ASSERT_FALSE(source.empty());
    FlvTags flv;
    ASSERT_TRUE(ReadFlvTags(source, &flv));
    // The first key-flagged AVC picture (packet type 1), not its sequence header.
    const auto firstKey = std::find_if(flv.tags.begin(), flv.tags.end(),
                                       [](const FlvTag& t) { return t.AvcPacketType() == 1 && t.IsKeyFlagged(); });
    ASSERT_NE(flv.tags.end(), firstKey);
    // Takes everything up to and including that picture. Its audio tags are removed here and put
    // back after the picture in their own order, so the first audio tag, stamped 0, follows the
    // first key frame.
    std::vector<FlvTag> before(flv.tags.begin(), firstKey + 1);
    std::vector<FlvTag> audio;
    std::copy_if(before.begin(), before.end(), std::back_inserter(audio), [](const FlvTag& t) { return t.IsAudio(); });
    ASSERT_FALSE(audio.empty());
    before.erase(std::remove_if(before.begin(), before.end(), [](const FlvTag& t) { return t.IsAudio(); }),
                 before.end());
    before.insert(before.end(), audio.begin(), audio.end());
    // The rest of the file follows unchanged.
    std::copy(firstKey + 1, flv.tags.end(), std::back_inserter(before));
    flv.tags = before;
    TempDir folder;
    const std::string path = folder / "late_audio.flv";
    ASSERT_TRUE(WriteFlvTags(path, flv));
    const TagAnswer tags = AnswerFromTags(path);
    // NotSure is an allowed answer; only an answer that is actually given has to match the
    // demuxer's.
    if (tags.answer == FlvTagInfoAnswer::Answered) {
        CFileFLV reader{CFileFLV::InfoOnly{}};
        ASSERT_EQ(0, reader.OpenForInfo(path.c_str(), 3));
        // Duration and start time are checked on their own first, so a mismatch names the field
        // before the whole-struct comparison.
        EXPECT_EQ(reader.m_fileInfo.nDuration, tags.info.nDuration);
        EXPECT_EQ(reader.m_fileInfo.nStartTime, tags.info.nStartTime);
        EXPECT_EQ(0, std::memcmp(&reader.m_fileInfo, &tags.info, sizeof tags.info));
    }
    ExpectInfoOpenAsPlayOpen(path);
}

// ---- Hand-made tags ---------------------------------------------------------

void PutBe(std::vector<uint8_t>* pBytes, uint32_t value, int nBytes) {
    // Writes the low nBytes bytes of value, most significant first: PutBe(p, 0x123456, 3) appends
    // 0x12, 0x34, 0x56.
    for (int i = nBytes - 1; i >= 0; --i) pBytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Writes a tag with no file header before it: type, 3-byte data size, the low 24 bits of the time,
// then its top 8 bits, a zero 3-byte stream id, the body, and a trailer of the body size plus 11.
// A time of 0x80000000 is written as 0, 0, 0, 0x80.
void PutTag(std::vector<uint8_t>* pBytes, uint8_t nType, uint32_t nTime, const std::vector<uint8_t>& body) {
    pBytes->push_back(nType);
    PutBe(pBytes, static_cast<uint32_t>(body.size()), 3);
    PutBe(pBytes, nTime & 0xFFFFFF, 3);
    pBytes->push_back(static_cast<uint8_t>(nTime >> 24));
    PutBe(pBytes, 0, 3);
    pBytes->insert(pBytes->end(), body.begin(), body.end());
    PutBe(pBytes, static_cast<uint32_t>(body.size() + 11), 4);
}

// Builds an AVC body: the first byte (frame type and codec), the packet type, the composition time
// in 24 bits, and one byte of payload. A negative nCts keeps its two's-complement low 24 bits.
std::vector<uint8_t> Avc(uint8_t nFirst, uint8_t nPacketType, int32_t nCts = 0) {
    std::vector<uint8_t> body{nFirst, nPacketType};
    PutBe(&body, static_cast<uint32_t>(nCts) & 0xFFFFFF, 3);
    body.push_back(0x65);
    return body;
}

struct TagRun {
    const char* name;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tags;  // time, body (type from the body's kind)
    bool bSure;
};

// Reads the tags (video: codec 7 bodies; audio: one byte of flags first) from
// position 0 on and answers whether every one was followed.
bool ReadsAll(const std::vector<uint8_t>& bytes) {
    // The bytes have no file header, so the first tag is at position 0. Each Read moves nPosition
    // on to the next tag; the answer is true only if no tag before the end answers NotSure.
    CReadOnceSource source(std::make_unique<CMemorySource>(bytes), 1 << 20);
    // Each test here uses the same constructor argument of -1.
    CFlvInfoTags tags(&source, -1);
    for (int64_t nPosition = 0; nPosition < static_cast<int64_t>(bytes.size());) {
        FlvInfoPacket packet;
        if (tags.Read(nPosition, &nPosition, &packet) == FlvTagOutcome::NotSure) return false;
    }
    return true;
}

TEST(FlvInfoTags, FollowsOnlyWhatTheDemuxerReadsAlike) {
    const std::vector<uint8_t> aac{0xAF, 0x01, 0x21};
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>*)> write;
        bool bSure;
    };
    const Case cases[] = {
        {"plain",
         [&](auto* p) {
             PutTag(p, 9, 1000, Avc(0x17, 0));  // the configuration
             PutTag(p, 9, 1000, Avc(0x17, 1));
             PutTag(p, 8, 1000, aac);
             PutTag(p, 9, 1040, Avc(0x27, 1, 80));
             PutTag(p, 9, 1080, Avc(0x57, 0));  // a command frame
         },
         true},
        // The stream analysis looks for parameter sets in such a picture.
        {"picture before the configuration",
         [&](auto* p) {
             PutTag(p, 9, 0, Avc(0x27, 1));
             PutTag(p, 9, 0, Avc(0x17, 0));
             PutTag(p, 9, 40, Avc(0x17, 1));
         },
         false},
        {"picture after an empty configuration",
         [&](auto* p) {
             // A sequence header of only five bytes: the video header with no record after it.
             PutTag(p, 9, 0, {0x17, 0x00, 0x00, 0x00, 0x00});
             PutTag(p, 9, 40, Avc(0x17, 1));
         },
         false},
        {"enhanced header", [&](auto* p) { PutTag(p, 9, 0, Avc(0x90, 1)); }, false},
        {"another video codec", [&](auto* p) { PutTag(p, 9, 0, Avc(0x1C, 1)); }, false},
        {"sound format 9",
         [&](auto* p) {
             PutTag(p, 8, 0, {0x9F, 0x01, 0x00});
         },
         false},
        {"mp3",
         [&](auto* p) {
             PutTag(p, 8, 0, {0x2F, 0xFF, 0xFB});
         },
         false},
        {"audio flags change",
         [&](auto* p) {
             PutTag(p, 8, 0, aac);
             // The first body byte differs from the earlier 0xAF in its lowest bit, so the audio
             // flags change between tags.
             PutTag(p, 8, 20, {0xAE, 0x01, 0x21});
         },
         false},
        {"script tag after the first",
         [&](auto* p) {
             PutTag(p, 18, 0, {0x02, 0x00, 0x01, 'x'});
         },
         false},
        {"encrypted tag", [&](auto* p) { PutTag(p, 0x29, 0, Avc(0x17, 1)); }, false},
        {"a first time past 2^31 ms",
         [&](auto* p) {
             // Stored as 0 in the lower 24 time bits and 0x80 in the extended byte.
             PutTag(p, 9, 0x80000000u, Avc(0x17, 0));
             PutTag(p, 9, 0x80000000u, Avc(0x17, 1));
         },
         true},
        {"time a minute back",
         [&](auto* p) {
             PutTag(p, 9, 100000, Avc(0x17, 0));
             PutTag(p, 9, 100000, Avc(0x17, 1));
             // 61 s before the previous tag's time.
             PutTag(p, 9, 39000, Avc(0x27, 1));
         },
         false},
        {"time two seconds back",
         [&](auto* p) {
             PutTag(p, 9, 5000, Avc(0x17, 0));
             PutTag(p, 9, 5000, Avc(0x17, 1));
             // Going 2 s back makes the walk unsure, while 800 ms back in the next case does not,
             // so the limit lies between the two.
             PutTag(p, 9, 3000, Avc(0x27, 1));
         },
         false},
        {"time less than a second back",
         [&](auto* p) {
             PutTag(p, 9, 5000, Avc(0x17, 0));
             PutTag(p, 9, 5000, Avc(0x17, 1));
             PutTag(p, 9, 4200, Avc(0x27, 1));
         },
         true},
        {"audio on a clock more than a minute ahead",
         [&](auto* p) {
             PutTag(p, 9, 0, Avc(0x17, 0));
             PutTag(p, 9, 0, Avc(0x17, 1));
             // Audio on its own clock, 70 s ahead of the video, is still followed; video going
             // back in time is not.
             PutTag(p, 8, 70000, aac);
             PutTag(p, 9, 40, Avc(0x27, 1));
             PutTag(p, 8, 70023, aac);
         },
         true},
        {"composition beyond 15 minutes",
         [&](auto* p) {
             PutTag(p, 9, 0, Avc(0x17, 0));
             // 900001 ms is one millisecond beyond 15 minutes.
             PutTag(p, 9, 0, Avc(0x17, 1, 900001));
         },
         false},
        {"short AVC tag",
         [&](auto* p) {
             // Three bytes end before the 24-bit composition time is complete.
             PutTag(p, 9, 0, {0x17, 0x01, 0x00});
         },
         false},
        {"wrong trailer",
         [&](auto* p) {
             PutTag(p, 9, 0, Avc(0x17, 1));
             p->back() ^= 0x40;
         },
         false},
        // Trailers and stream ids that the demuxer reads past as they are.
        {"trailer the data size",
         [&](auto* p) {
             PutTag(p, 9, 0, Avc(0x17, 0));
             PutTag(p, 9, 0, Avc(0x17, 1));
             // The trailer's low byte was 6 + 11 = 17; subtracting 11 leaves 6, the data size
             // alone.
             p->back() -= 11;
         },
         true},
        {"trailer the data size + 10",
         [&](auto* p) {
             PutTag(p, 9, 0, Avc(0x17, 0));
             PutTag(p, 9, 0, Avc(0x17, 1));
             // 17 - 1 = 16, the data size plus 10.
             p->back() -= 1;
         },
         true},
        {"stream id 1",
         [&](auto* p) {
             // After both tags are written, byte 10, the last stream-id byte of the first tag's
             // header, is set to 1, giving that tag stream id 1.
             PutTag(p, 9, 0, Avc(0x17, 0));
             PutTag(p, 9, 0, Avc(0x17, 1));
             (*p)[10] = 1;
         },
         true},
        {"cut tag",
         [&](auto* p) {
             PutTag(p, 9, 0, Avc(0x17, 0));
             PutTag(p, 9, 0, Avc(0x17, 1));
             // Cutting five bytes removes the trailer and the last byte of the body.
             p->resize(p->size() - 5);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        c.write(&bytes);
        EXPECT_EQ(c.bSure, ReadsAll(bytes));
    }
}

TEST(FlvInfoTags, GivesPresentationTimesAndPassesOverHeaders) {
    std::vector<uint8_t> bytes;
    PutTag(&bytes, 9, 0, {0x17, 0x00, 0x00, 0x00, 0x00, 0x01, 0x64});  // sequence header
    PutTag(&bytes, 8, 0, {0xAF, 0x00, 0x12, 0x10});                    // AAC configuration
    // A time of 40 ms with composition time 80 gives the presentation time of 120 expected below.
    PutTag(&bytes, 9, 40, Avc(0x17, 1, 80));
    PutTag(&bytes, 9, 80, {0x27, 0x01, 0x00, 0x00, 0x00});  // no payload
    PutTag(&bytes, 8, 50, {0xAF, 0x01, 0x21});
    CReadOnceSource source(std::make_unique<CMemorySource>(bytes), 1 << 20);
    CFlvInfoTags tags(&source, -1);
    std::vector<std::pair<bool, int64_t>> packets;
    for (int64_t nPosition = 0; nPosition < static_cast<int64_t>(bytes.size());) {
        FlvInfoPacket packet;
        const FlvTagOutcome outcome = tags.Read(nPosition, &nPosition, &packet);
        ASSERT_NE(FlvTagOutcome::NotSure, outcome);
        // Only Packet outcomes are kept. The sequence header, the AAC configuration and the empty
        // picture give none, which leaves two packets.
        if (outcome == FlvTagOutcome::Packet) packets.emplace_back(packet.bVideo, packet.nPtsMs);
    }
    const std::vector<std::pair<bool, int64_t>> expected{{true, 120}, {false, 50}};
    EXPECT_EQ(expected, packets);
    // The record is the sequence header's body after its five header bytes: 0x01, 0x64.
    EXPECT_EQ((std::vector<uint8_t>{0x01, 0x64}), tags.AvcConfig());
    EXPECT_TRUE(tags.HasAudioStream());
    EXPECT_TRUE(tags.HasVideoStream());
}

// ---- The picture size of the configuration record --------------------------

// The configuration record of the first AVC sequence header of an FLV file.
std::vector<uint8_t> FirstAvcConfig(const std::string& flv) {
    // Tags start after the 13-byte file header. Each tag takes 11 header bytes, its data and a
    // 4-byte trailer, so 15 + nSize bytes in all.
    for (size_t nPos = 13; nPos + 15 < flv.size();) {
        const auto* p = reinterpret_cast<const uint8_t*>(flv.data() + nPos);
        const size_t nSize = (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
        // p[11] and p[12] are the first two data bytes: 0x17 for a key frame of codec 7, and 0 for
        // a sequence header. The record starts after the 5-byte video header, at p + 16, and ends
        // with the data.
        if (p[0] == 9 && nSize > 5 && p[11] == 0x17 && p[12] == 0) return {p + 16, p + 11 + nSize};
        nPos += 15 + nSize;
    }
    // With no such header the record is empty, and reading a size from it then fails the
    // assertion.
    return {};
}

TEST(AvcPictureSize, ReadsTheSizeAfterCropping) {
    QuietFfmpeg();
    struct Case {
        int nWidth;
        int nHeight;
        const char* pixelFormat;
        const char* profile;
        // Field coding: the SPS counts its height and crop in pairs of
        // lines (frame_mbs_only 0), 1088 coded, cropped by 2 such units.
        bool bInterlaced = false;
    };
    const Case cases[] = {
        {160, 120, "", "baseline"},     {38, 22, "", "main"},           {704, 576, "", "high"},
        {1920, 1080, "", "high"},       {66, 30, "yuv444p", "high444"}, {62, 34, "yuv422p", "high422"},
        {1920, 1080, "", "high", true},
    };
    for (const Case& c : cases) {
        const std::string name =
            std::to_string(c.nWidth) + "x" + std::to_string(c.nHeight) + c.pixelFormat + (c.bInterlaced ? "i" : "");
        SCOPED_TRACE(name);
        RecordingOptions options = Options(c.nWidth, c.nHeight, 0.2);
        options.videoSource = "testsrc";
        options.audioCodec = "";
        options.pixelFormat = c.pixelFormat;
        options.extraArgs = {"-profile:v", c.profile};
        if (c.bInterlaced) options.extraArgs.insert(options.extraArgs.end(), {"-flags", "+ildct+ilme"});
        const std::string path = Recording("sps_" + name + ".flv", options);
        ASSERT_FALSE(path.empty());
        // The record comes straight from the bytes of the recording's first sequence header.
        const std::vector<uint8_t> config = FirstAvcConfig(ReadWhole(path));
        AvcPictureSize size;
        ASSERT_TRUE(ReadAvcPictureSize(config.data(), config.size(), &size));
        EXPECT_EQ(c.nWidth, size.nWidth);
        EXPECT_EQ(c.nHeight, size.nHeight);
        // nCut runs 0, 3, 6, ... while below size - 1, so each prefix ends inside the record; the
        // answers are not checked.
        for (size_t nCut = 0; nCut + 1 < config.size(); nCut += 3) {
            ReadAvcPictureSize(config.data(), nCut, &size);  // never past the bytes
        }
    }
    AvcPictureSize size;
    EXPECT_FALSE(ReadAvcPictureSize(nullptr, 0, &size));
    const uint8_t noSets[] = {1, 0x64, 0, 0x1F, 0xFF, 0xE0};
    EXPECT_FALSE(ReadAvcPictureSize(noSets, sizeof noSets, &size));
    const uint8_t notSps[] = {1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 4, 0x68, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(ReadAvcPictureSize(notSps, sizeof notSps, &size));
}

// ---- The metadata --------------------------------------------------------------

std::vector<uint8_t> Key(const std::string& name) {
    // Writes a script-data property name: a 2-byte big-endian length, then the bytes, with no type
    // marker.
    std::vector<uint8_t> bytes;
    PutBe(&bytes, static_cast<uint32_t>(name.size()), 2);
    bytes.insert(bytes.end(), name.begin(), name.end());
    return bytes;
}

// Writes marker 0x00, then the eight bytes of the double's bit pattern, high word first.
// Number(25.0) gives 0x00, then 0x40, 0x39 and six zero bytes.
std::vector<uint8_t> Number(double dValue) {
    uint64_t bits = 0;
    std::memcpy(&bits, &dValue, sizeof bits);
    std::vector<uint8_t> bytes{0x00};
    PutBe(&bytes, static_cast<uint32_t>(bits >> 32), 4);
    PutBe(&bytes, static_cast<uint32_t>(bits), 4);
    return bytes;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

std::vector<uint8_t> OnMetaData(const std::vector<uint8_t>& members) {
    const std::vector<uint8_t> end{0x00, 0x00, 0x09};
    // Builds a script tag body: the 0x02 marker and the name, 0x08 with a 4-byte count of 1, the
    // members, and the end marker 0x00 0x00 0x09.
    return Join({{0x02}, Key("onMetaData"), {0x08, 0, 0, 0, 1}, members, end});
}

TEST(FlvOnMetaData, ReadsWhatTheDemuxerTakesAndRefusesWhatItReadsInPart) {
    // The duration of 12.5 is the only one used, which is why the check below compares against
    // that constant.
    const std::vector<uint8_t> rate = Join({Key("framerate"), Number(25.0)});
    const std::vector<uint8_t> duration = Join({Key("duration"), Number(12.5)});
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        bool bRead;
        bool bRate;
        double dRate;
        bool bDuration;
    };
    std::vector<uint8_t> deep;
    // Seventeen objects, each nested in the next. Every level is a key "k", the 0x03 marker, the
    // level inside, and its own end marker; the case expects the whole body to be refused.
    for (int i = 0; i < 17; ++i) deep = Join({Key("k"), {0x03}, deep, {0x00, 0x00, 0x09}});
    const Case cases[] = {
        {"rate and duration", OnMetaData(Join({duration, rate})), true, true, 25.0, true},
        {"the last rate wins", OnMetaData(Join({rate, Key("framerate"), Number(30.0)})), true, true, 30.0, false},
        {"a rate in a nested object is not the stream's",
         OnMetaData(Join({Key("o"), {0x03}, rate, {0x00, 0x00, 0x09}})), true, false, 0.0, false},
        {"a rate as a boolean", OnMetaData(Join({Key("framerate"), {0x01, 0x01}})), true, true, 1.0, false},
        {"a rate as a string", OnMetaData(Join({Key("framerate"), {0x02}, Key("25")})), true, false, 0.0, false},
        {"a name cut at its NUL", OnMetaData(Join({Key(std::string("framerate\0x", 11)), Number(25.0)})), true, true,
         25.0, false},
        {"strict array and date",
         OnMetaData(Join(
             {Key("a"), {0x0A, 0, 0, 0, 2}, Number(1), {0x05}, Key("d"), {0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, rate})),
         true, true, 25.0, false},
        {"nested deeper than followed", OnMetaData(Join({deep, rate})), false, false, 0.0, false},
        {"an unknown type", OnMetaData(Join({Key("x"), {0x0C, 0, 0, 0, 0}, rate})), false, false, 0.0, false},
        {"a key of 1024 bytes", OnMetaData(Join({Key(std::string(1024, 'k')), Number(1), rate})), false, false, 0.0,
         false},
        {"no end marker", Join({{0x02}, Key("onMetaData"), {0x08, 0, 0, 0, 1}, rate}), false, false, 0.0, false},
        {"another name", Join({{0x02}, Key("onCuePoint"), {0x08, 0, 0, 0, 0, 0, 0, 9}}), false, false, 0.0, false},
        {"a key-frame index",
         OnMetaData(Join({Key("keyframes"), {0x03}, Key("times"), {0x0A, 0, 0, 0, 0}, {0x00, 0x00, 0x09}, rate})), true,
         true, 25.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlvStatedMetadata metadata;
        EXPECT_EQ(c.bRead, ReadFlvOnMetaData(c.body.data(), c.body.size(), &metadata));
        if (!c.bRead) continue;
        EXPECT_EQ(c.bRate, metadata.bFrameRate);
        if (c.bRate) {
            EXPECT_EQ(c.dRate, metadata.dFrameRate);
        }
        EXPECT_EQ(c.bDuration, metadata.bDuration);
        if (c.bDuration) {
            EXPECT_EQ(12.5, metadata.dDuration);
        }
        // bIndexOrStream is expected only in the key-frame index case.
        EXPECT_EQ(std::string(c.name) == "a key-frame index", metadata.bIndexOrStream);
        // Every proper prefix of each body must be refused, including the bodies that read in
        // full.
        for (size_t nCut = 0; nCut < c.body.size(); ++nCut) {
            EXPECT_FALSE(ReadFlvOnMetaData(c.body.data(), nCut, &metadata)) << nCut;
        }
    }
}

}  // namespace
