// The walk over FLV tag headers from one video key frame to the next or the
// previous: it finds the key frames FFmpeg's demuxer gives, and answers
// nothing wherever it cannot be sure.
#include "reader/flv/flv_key_tag_walk.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reader_test_support.h"

namespace {

FlvByteReader ReaderOf(const std::vector<uint8_t>& bytes) {
    return [&bytes](int64_t nPosition, uint8_t* pBytes, size_t nBytes) -> size_t {
        if (nPosition < 0 || static_cast<size_t>(nPosition) >= bytes.size()) return 0;
        const size_t nCount = std::min(nBytes, bytes.size() - static_cast<size_t>(nPosition));
        std::memcpy(pBytes, bytes.data() + nPosition, nCount);
        return nCount;
    };
}

// An FLV file of tags made by hand: the header, then each tag with its size
// after it. Tags are (type, data bytes). A writer may fill the stream id and
// count the trailer (the data size plus nTrailerExtra) otherwise than the
// format says, in ways that the demuxer reads as usual.
struct Tag {
    int nType;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> FlvOf(const std::vector<Tag>& tags, std::vector<int64_t>* pPositions, uint32_t nTrailerExtra = 11,
                           uint8_t nStreamId = 0) {
    std::vector<uint8_t> bytes = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    for (const Tag& tag : tags) {
        pPositions->push_back(static_cast<int64_t>(bytes.size()));
        const auto nSize = static_cast<uint32_t>(tag.data.size());
        const uint8_t header[11] = {static_cast<uint8_t>(tag.nType),
                                    static_cast<uint8_t>(nSize >> 16),
                                    static_cast<uint8_t>(nSize >> 8),
                                    static_cast<uint8_t>(nSize),
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    nStreamId};
        bytes.insert(bytes.end(), std::begin(header), std::end(header));
        bytes.insert(bytes.end(), tag.data.begin(), tag.data.end());
        const uint32_t nTrailer = nSize + nTrailerExtra;
        for (const int nShift : {24, 16, 8, 0}) bytes.push_back(static_cast<uint8_t>(nTrailer >> nShift));
    }
    return bytes;
}

const Tag kKey{9, {0x17, 1, 0, 0, 0, 0, 0, 0, 1, 0x65}};
// A P slice: first_mb_in_slice 0, slice_type 5, pic_parameter_set_id 0.
const Tag kInter{9, {0x27, 1, 0, 0, 0, 0, 0, 0, 2, 0x41, 0x9A}};
const Tag kAudio{8, {0xAF, 1, 0x21, 0x10}};
const Tag kScript{18, {2, 0, 3, 'a', 'b', 'c'}};

struct WalkCase {
    const char* name;
    Tag between;  // the tag between two key frames
    bool bFound;
};

}  // namespace

// Between two key frames, and after the last, tags the demuxer reads as
// they are are passed over; anything it may read otherwise ends the walk
// without an answer.
TEST(FlvKeyTagWalk, PassesOverOnlyWhatItIsSureOf) {
    const WalkCase cases[] = {
        {"inter frame", kInter, true},
        {"audio", kAudio, true},
        {"script data", kScript, true},
        {"extended video header", {9, {0x91, 0, 0, 0, 0, 0x61}}, false},
        {"sound format 9", {8, {0x90, 0, 0, 0}}, false},
        {"end of sequence", {9, {0x17, 2, 0, 0, 0}}, true},
        {"key-flagged sequence header", {9, {0x17, 0, 0, 0, 0, 1, 0x64}}, false},
        {"end of sequence with bytes after it", {9, {0x17, 2, 0, 0, 0, 0}}, false},
        {"another codec", {9, {0x2C, 1, 0, 0, 0, 0x40}}, false},
        // A tag of another codec may start a stream or a key frame of its own.
        {"H.265 (codec 12) key frame", {9, {0x1C, 1, 0, 0, 0, 0, 0, 0, 1, 0x26}}, false},
        {"H.263 key frame", {9, {0x12, 0, 0, 0x84, 0}}, false},
        {"H.263 inter frame", {9, {0x22, 0, 0, 0x84, 0}}, false},
        {"encrypted audio", {8 | 0x20, {0xAF, 1, 0, 0}}, false},
        {"unknown tag type", {7, {1, 2, 3}}, false},
        // Pictures flagged inter that FFmpeg's parser may take as key frames.
        {"IDR flagged inter", {9, {0x27, 1, 0, 0, 0, 0, 0, 0, 1, 0x65}}, false},
        // FFmpeg's parser flags an I slice key in a stream of one reference.
        {"I slice flagged inter", {9, {0x27, 1, 0, 0, 0, 0, 0, 0, 2, 0x41, 0x88}}, false},
        {"B slice", {9, {0x27, 1, 0, 0, 0, 0, 0, 0, 2, 0x41, 0x9E}}, true},
        {"slice head cut short", {9, {0x27, 1, 0, 0, 0, 0, 0, 0, 1, 0x41}}, false},
        {"delimiter first, flagged inter", {9, {0x27, 1, 0, 0, 0, 0, 0, 0, 2, 0x09, 0xF0}}, false},
        {"SEI first, flagged inter", {9, {0x27, 1, 0, 0, 0, 0, 0, 0, 2, 0x06, 0x06}}, false},
        {"NAL lengths of 2 bytes", {9, {0x27, 1, 0, 0, 0, 0, 1, 0x41, 0, 1, 0x41}}, false},
        {"slice partition", {9, {0x27, 1, 0, 0, 0, 0, 0, 0, 1, 0x42}}, true},
    };
    for (const WalkCase& c : cases) {
        std::vector<int64_t> at;
        const std::vector<uint8_t> bytes = FlvOf({kKey, kInter, c.between, kAudio, kKey, kAudio}, &at);
        const auto end = static_cast<int64_t>(bytes.size());
        EXPECT_EQ(c.bFound ? at[4] : -1, FindNextFlvKeyTag(ReaderOf(bytes), at[0], end)) << c.name;
        EXPECT_EQ(c.bFound ? at[0] : -1, FindPreviousFlvKeyTag(ReaderOf(bytes), at[4], end)) << c.name;
        // The same tag last in the file: there is no key frame after the
        // first only when the walk may pass it.
        at.clear();
        const std::vector<uint8_t> last = FlvOf({kKey, kInter, c.between}, &at);
        EXPECT_EQ(c.bFound ? kNoFlvKeyTag : -1,
                  FindNextFlvKeyTag(ReaderOf(last), at[0], static_cast<int64_t>(last.size())))
            << c.name;
    }
}

// A walk starts at a key frame, crosses only tags whose sizes agree, and
// finds nothing past either end of the data. Forward, complete tags up to
// the end of the data tell that no key frame follows; a tag that the data
// ends in, or a last trailer that disagrees, leaves it unsure.
TEST(FlvKeyTagWalk, NeedsAKeyFrameAndCompleteTags) {
    std::vector<int64_t> at;
    std::vector<uint8_t> bytes = FlvOf({kKey, kInter, kAudio, kKey, kInter}, &at);
    const auto end = static_cast<int64_t>(bytes.size());
    EXPECT_EQ(at[3], FindNextFlvKeyTag(ReaderOf(bytes), at[0], end));
    EXPECT_EQ(-1, FindNextFlvKeyTag(ReaderOf(bytes), at[1], end));            // not from an inter frame
    EXPECT_EQ(kNoFlvKeyTag, FindNextFlvKeyTag(ReaderOf(bytes), at[3], end));  // the last key frame
    EXPECT_EQ(-1, FindPreviousFlvKeyTag(ReaderOf(bytes), at[0], end));
    EXPECT_EQ(-1, FindNextFlvKeyTag(ReaderOf(bytes), at[0], at[3] + 8));  // the data ends in the tag
    EXPECT_EQ(-1, FindNextFlvKeyTag(ReaderOf(bytes), at[3], end - 1));    // ... in the last trailer
    EXPECT_EQ(-1, FindNextFlvKeyTag(ReaderOf(bytes), -5, end));
    // A trailer that disagrees with its tag's size (a damaged tag).
    std::vector<uint8_t> damaged = bytes;
    damaged[static_cast<size_t>(at[2]) - 1] ^= 0x40;
    EXPECT_EQ(-1, FindNextFlvKeyTag(ReaderOf(damaged), at[0], end));
    EXPECT_EQ(-1, FindPreviousFlvKeyTag(ReaderOf(damaged), at[3], end));
    damaged = bytes;
    damaged.back() ^= 0x40;
    EXPECT_EQ(-1, FindNextFlvKeyTag(ReaderOf(damaged), at[3], end));
}

// Stream ids and trailers that the demuxer reads past as they are do not end
// a walk, either way.
TEST(FlvKeyTagWalk, CrossesTagsAsTheDemuxerReadsThem) {
    const struct {
        const char* name;
        uint32_t nTrailerExtra;
        uint8_t nStreamId;
    } layouts[] = {
        {"stream id 1", 11, 1},
        {"trailer the data size", 0, 0},
        {"trailer the data size + 10", 10, 0},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<int64_t> at;
        const std::vector<uint8_t> bytes =
            FlvOf({kKey, kInter, kAudio, kScript, kKey, kAudio}, &at, layout.nTrailerExtra, layout.nStreamId);
        const auto end = static_cast<int64_t>(bytes.size());
        EXPECT_EQ(at[4], FindNextFlvKeyTag(ReaderOf(bytes), at[0], end));
        EXPECT_EQ(at[0], FindPreviousFlvKeyTag(ReaderOf(bytes), at[4], end));
        EXPECT_EQ(kNoFlvKeyTag, FindNextFlvKeyTag(ReaderOf(bytes), at[4], end));
    }
}

// Over a recording written by ffmpeg, the walks go from each key frame that
// FFmpeg's demuxer gives to the next and the previous one, with audio tags
// between.
TEST(FlvKeyTagWalk, FindsTheKeyFramesFfmpegGives) {
    RecordingOptions options;
    options.keyInterval = 5;
    options.seconds = 2.0;
    const std::string path = Recording("tag_walk.flv", options);
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AVFormatContext* pFormat = nullptr;
    ASSERT_EQ(0, avformat_open_input(&pFormat, path.c_str(), nullptr, nullptr));
    std::vector<int64_t> keys;
    AVPacket* pPacket = av_packet_alloc();
    while (av_read_frame(pFormat, pPacket) >= 0) {
        const bool bVideo = pFormat->streams[pPacket->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (bVideo && (pPacket->flags & AV_PKT_FLAG_KEY) != 0) keys.push_back(pPacket->pos);
        av_packet_unref(pPacket);
    }
    av_packet_free(&pPacket);
    avformat_close_input(&pFormat);
    ASSERT_GE(keys.size(), 5U);
    const auto end = static_cast<int64_t>(bytes.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(i + 1 < keys.size() ? keys[i + 1] : kNoFlvKeyTag, FindNextFlvKeyTag(ReaderOf(bytes), keys[i], end))
            << i;
        EXPECT_EQ(i > 0 ? keys[i - 1] : -1, FindPreviousFlvKeyTag(ReaderOf(bytes), keys[i], end)) << i;
    }
}

// A walk from the key frame that the walk before it found reads that key
// frame's first bytes from what the earlier walk read last; a read beyond
// those bytes, or after the reader forgets them, goes to the file.
TEST(FlvKeyTagWalk, NextWalkStartsFromWhatTheLastOneRead) {
    std::vector<int64_t> at;
    const std::vector<uint8_t> bytes = FlvOf({kKey, kInter, kAudio, kKey, kInter, kKey}, &at);
    const auto end = static_cast<int64_t>(bytes.size());
    int nReads = 0;
    const FlvByteReader file = ReaderOf(bytes);
    CFlvWalkReader reader([&](int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
        ++nReads;
        return file(nPosition, pBytes, nBytes);
    });
    const FlvByteReader walkReader = [&reader](int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
        return reader.Read(nPosition, pBytes, nBytes);
    };
    EXPECT_EQ(at[3], FindNextFlvKeyTag(walkReader, at[0], end));
    const int nFirstWalk = nReads;
    EXPECT_EQ(at[5], FindNextFlvKeyTag(walkReader, at[3], end));
    EXPECT_EQ(nFirstWalk + 1, nReads) << "the key frame's header came from memory";

    std::array<uint8_t, 4> got{};
    nReads = 0;
    EXPECT_EQ(4u, reader.Read(at[5] - 4, got.data(), got.size()));
    EXPECT_EQ(0, nReads);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + at[5] - 4));
    EXPECT_EQ(2u, reader.Read(end - 2, got.data(), got.size())) << "the data ends";
    EXPECT_EQ(1, nReads);
    reader.Forget();
    EXPECT_EQ(2u, reader.Read(end - 2, got.data(), got.size()));
    EXPECT_EQ(2, nReads);
}
