// Which sequence header a video packet follows, told from the FLV tags
// before it: whether it follows the one whose record FFmpeg's demuxer handed
// on with it, and the walk back to the nearest one after a seek.
#include "reader/flv/flv_sequence_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// FLV tag type numbers, as they appear in the first byte of a tag header.
constexpr int kAudio = 8;
constexpr int kVideo = 9;
constexpr int kScript = 18;

struct Tag {
    int nType;
    std::vector<uint8_t> data;
};

// The header, then each tag with its size after it; *pLast gets the last
// tag's position.
std::vector<uint8_t> FlvOf(const std::vector<Tag>& tags, int64_t* pLast) {
    // Thirteen bytes: the signature, version 1, flags 5 (audio and video), a header size of 9, and
    // a zero trailer because no tag comes before the first.
    std::vector<uint8_t> bytes = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    // *pLast is overwritten for each tag, so after the loop it holds the position of the last
    // tag's header.
    for (const Tag& tag : tags) {
        *pLast = static_cast<int64_t>(bytes.size());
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
                                    0};
        bytes.insert(bytes.end(), std::begin(header), std::end(header));
        bytes.insert(bytes.end(), tag.data.begin(), tag.data.end());
        // The trailer counts the 11 header bytes plus the data; the damaged-tag test flips one of
        // its bits to make it disagree.
        const uint32_t nTrailer = nSize + 11;
        for (const int nShift : {24, 16, 8, 0}) bytes.push_back(static_cast<uint8_t>(nTrailer >> nShift));
    }
    return bytes;
}

const std::vector<uint8_t> kRecord = {1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 4, 0x67, 0x64, 0, 0x1F};
// This record differs from kRecord only in its last byte, so a match has to compare the whole
// record.
const std::vector<uint8_t> kOtherRecord = {1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 4, 0x67, 0x64, 0, 0x20};

// A video tag of the codec: frame type, packet type, composition time 0,
// then the payload.
Tag VideoTag(int nFrameType, int nCodec, int nPacketType, const std::vector<uint8_t>& payload) {
    // The first byte packs the frame type above the codec id. VideoTag(1, 7, 0, ...) starts with
    // 0x17 and 0x00, followed by three zero bytes of composition time.
    Tag tag{kVideo, {static_cast<uint8_t>(nFrameType << 4 | nCodec), static_cast<uint8_t>(nPacketType), 0, 0, 0}};
    tag.data.insert(tag.data.end(), payload.begin(), payload.end());
    return tag;
}

// kHeader and kPicture are key-flagged, with packet types 0 and 1; kInterPicture carries frame
// type 2 instead.
const Tag kHeader = VideoTag(1, 7, 0, kRecord);
const Tag kPicture = VideoTag(1, 7, 1, {0, 0, 0, 2, 0x65, 0x88});
const Tag kInterPicture = VideoTag(2, 7, 1, {0, 0, 0, 2, 0x41, 0x9A});
const Tag kAudioTag{kAudio, {0xAF, 1, 0x21, 0x10}};
const Tag kScriptTag{kScript, {2, 0, 1, 'x'}};

struct Case {
    const char* szName;
    std::vector<Tag> tags;  // the last is the packet's
    int nCodec;
    const std::vector<uint8_t>* pRecord;
    bool bExpected;
};

TEST(FlvSequenceHeaderTest, FindsTheHeaderRightBeforeThePacket) {
    // manyAudio holds kMaxTagsBeforeSequenceHeader + 1 audio tags. tooFar puts all of them between
    // the header and the picture, and farEnough puts one fewer, so the two cases sit on either
    // side of the bound.
    const std::vector<Tag> manyAudio(kMaxTagsBeforeSequenceHeader + 1, kAudioTag);
    std::vector<Tag> tooFar = {kHeader};
    tooFar.insert(tooFar.end(), manyAudio.begin(), manyAudio.end());
    tooFar.push_back(kPicture);
    std::vector<Tag> farEnough = {kHeader};
    farEnough.insert(farEnough.end(), manyAudio.begin() + 1, manyAudio.end());
    farEnough.push_back(kPicture);
    const Case cases[] = {
        {"right before", {kHeader, kPicture}, 7, &kRecord, true},
        {"audio and script between", {kHeader, kAudioTag, kScriptTag, kAudioTag, kPicture}, 7, &kRecord, true},
        {"as many audio tags as may lie between", farEnough, 7, &kRecord, true},
        {"more audio tags than may lie between", tooFar, 7, &kRecord, false},
        {"another record", {kHeader, kPicture}, 7, &kOtherRecord, false},
        {"a picture between", {kHeader, kInterPicture, kPicture}, 7, &kRecord, false},
        {"another codec's header", {VideoTag(1, 12, 0, kRecord), kPicture}, 7, &kRecord, false},
        {"codec 12", {VideoTag(1, 12, 0, kRecord), kAudioTag, kPicture}, 12, &kRecord, true},
        {"no header at all", {kAudioTag, kPicture}, 7, &kRecord, false},
        {"the first tag", {kPicture}, 7, &kRecord, false},
    };
    for (const Case& c : cases) {
        int64_t nLast = -1;
        const std::vector<uint8_t> bytes = FlvOf(c.tags, &nLast);
        // Reads as a file would: nothing before position 0 or at the end, and a short count where
        // the request runs past the last byte.
        const FlvByteReader readAt = [&bytes](int64_t nPosition, uint8_t* pBytes, size_t nBytes) -> size_t {
            if (nPosition < 0 || static_cast<size_t>(nPosition) >= bytes.size()) return 0;
            const size_t nCount = std::min(nBytes, bytes.size() - static_cast<size_t>(nPosition));
            std::memcpy(pBytes, bytes.data() + nPosition, nCount);
            return nCount;
        };
        // The kind pairs a codec id with a FourCC, which is zero here. The "another record" case
        // shows that a record differing from the header's bytes answers false.
        EXPECT_EQ(c.bExpected, FlvSequenceHeaderBefore(readAt, nLast, FlvHeaderKind{c.nCodec, 0}, c.pRecord->data(),
                                                       c.pRecord->size()))
            << c.szName;
    }
}

// A trailer that does not agree with its tag, and a file cut inside the
// header's record, answer no.
TEST(FlvSequenceHeaderTest, DamagedTagsAnswerNo) {
    int64_t nLast = -1;
    std::vector<uint8_t> bytes = FlvOf({kHeader, kAudioTag, kPicture}, &nLast);
    const FlvByteReader readAt = [&bytes](int64_t nPosition, uint8_t* pBytes, size_t nBytes) -> size_t {
        if (nPosition < 0 || static_cast<size_t>(nPosition) >= bytes.size()) return 0;
        const size_t nCount = std::min(nBytes, bytes.size() - static_cast<size_t>(nPosition));
        std::memcpy(pBytes, bytes.data() + nPosition, nCount);
        return nCount;
    };
    const FlvHeaderKind avc{7, 0};
    ASSERT_TRUE(FlvSequenceHeaderBefore(readAt, nLast, avc, kRecord.data(), kRecord.size()));
    const std::vector<uint8_t> saved = bytes;
    // nLast - 1 is the last byte of the audio tag's trailer, just before the picture's header.
    // Flipping its low bit makes that trailer disagree with the audio tag's size.
    bytes[static_cast<size_t>(nLast) - 1] ^= 1;  // the audio tag's trailer
    EXPECT_FALSE(FlvSequenceHeaderBefore(readAt, nLast, avc, kRecord.data(), kRecord.size()));
    // The bytes are restored so that each later check fails only for the reason it names.
    bytes = saved;
    // With no record to compare against, even an intact file answers false.
    EXPECT_FALSE(FlvSequenceHeaderBefore(readAt, nLast, avc, nullptr, 0));
    EXPECT_FALSE(FlvSequenceHeaderBefore(readAt, -1, avc, kRecord.data(), kRecord.size()));
    // A position far past the end reads nothing and answers false.
    EXPECT_FALSE(FlvSequenceHeaderBefore(readAt, 1 << 30, avc, kRecord.data(), kRecord.size()));
}

// An enhanced sequence start of a FourCC: the first byte holds the extended
// flag, the frame type and the packet type, then the FourCC and the record.
Tag ExTag(int nPacketType, const char (&fourCc)[5], const std::vector<uint8_t>& payload) {
    // 0x80 sets the extended flag and 1 << 4 the key frame type; the packet type fills the low
    // nibble. The four FourCC characters follow in order.
    Tag tag{kVideo,
            {static_cast<uint8_t>(0x80 | 1 << 4 | nPacketType), static_cast<uint8_t>(fourCc[0]),
             static_cast<uint8_t>(fourCc[1]), static_cast<uint8_t>(fourCc[2]), static_cast<uint8_t>(fourCc[3])}};
    tag.data.insert(tag.data.end(), payload.begin(), payload.end());
    return tag;
}

struct WalkCase {
    const char* szName;
    std::vector<Tag> tags;  // the last is the packet's
    FlvHeaderKind kind;
    // The bound passed to the walk. The value 3 in "the bound first" stops the walk short of a
    // header four tags back from the packet.
    int nMaxTags;
    int nKnownTag;  // index of a tag that is known, -1: none
    FlvHeaderWalk expected;
    // Read only when the expected answer is Found.
    int nHeaderTag;  // index of the header found
};

// Back over pictures and audio to the nearest header of the stream's kind;
// a known tag first ends the walk; damage, another kind of tag, the start of
// the file or the bound leave it unsure.
TEST(FlvSequenceHeaderTest, WalksBackToTheNearestHeader) {
    // A second header carrying the other record, so the case that finds it at index 2 expects
    // kOtherRecord.
    const Tag kSecondHeader = VideoTag(1, 7, 0, kOtherRecord);
    // The FourCC packed big-endian, first character in the top byte, in the same order ExTag
    // writes the characters.
    const uint32_t hvc1 = 'h' << 24 | 'v' << 16 | 'c' << 8 | '1';
    const WalkCase cases[] = {
        {"over pictures and audio",
         {kHeader, kPicture, kAudioTag, kInterPicture, kPicture},
         {7, 0},
         64,
         -1,
         FlvHeaderWalk::Found,
         0},
        {"the nearest of two",
         {kHeader, kPicture, kSecondHeader, kAudioTag, kPicture},
         {7, 0},
         64,
         -1,
         FlvHeaderWalk::Found,
         2},
        {"a known tag first", {kHeader, kPicture, kAudioTag, kPicture}, {7, 0}, 64, 1, FlvHeaderWalk::Reached, -1},
        {"the bound first",
         {kHeader, kPicture, kAudioTag, kInterPicture, kPicture},
         {7, 0},
         3,
         -1,
         FlvHeaderWalk::Unsure,
         -1},
        {"no header to the start", {kPicture, kAudioTag, kPicture}, {7, 0}, 64, -1, FlvHeaderWalk::Unsure, -1},
        {"another codec's header", {VideoTag(1, 12, 0, kRecord), kPicture}, {7, 0}, 64, -1, FlvHeaderWalk::Unsure, -1},
        {"a tag of no known type", {kHeader, Tag{15, {1, 2, 3}}, kPicture}, {7, 0}, 64, -1, FlvHeaderWalk::Unsure, -1},
        {"an enhanced sequence start",
         {ExTag(0, "hvc1", kRecord), ExTag(1, "hvc1", {0, 0, 0, 0, 0, 0, 1, 2}), kPicture},
         {0, hvc1},
         64,
         -1,
         FlvHeaderWalk::Found,
         0},
        {"another FourCC's sequence start",
         {ExTag(0, "avc1", kRecord), kPicture},
         {0, hvc1},
         64,
         -1,
         FlvHeaderWalk::Unsure,
         -1},
        {"a multitrack tag",
         {ExTag(0, "hvc1", kRecord), ExTag(6, "hvc1", {}), kPicture},
         {0, hvc1},
         64,
         -1,
         FlvHeaderWalk::Unsure,
         -1},
    };
    for (const WalkCase& c : cases) {
        std::vector<int64_t> positions;
        std::vector<uint8_t> bytes;
        // FlvOf reports only the last tag's position, so the file is rebuilt from each prefix of
        // the tags to collect every position. The final pass leaves bytes holding the whole file.
        for (size_t n = 1; n <= c.tags.size(); ++n) {
            int64_t nLast = -1;
            bytes = FlvOf({c.tags.begin(), c.tags.begin() + static_cast<std::ptrdiff_t>(n)}, &nLast);
            positions.push_back(nLast);
        }
        const FlvByteReader readAt = [&bytes](int64_t nPosition, uint8_t* pBytes, size_t nBytes) -> size_t {
            if (nPosition < 0 || static_cast<size_t>(nPosition) >= bytes.size()) return 0;
            const size_t nCount = std::min(nBytes, bytes.size() - static_cast<size_t>(nPosition));
            std::memcpy(pBytes, bytes.data() + nPosition, nCount);
            return nCount;
        };
        // Only the tag at this position counts as known. With -1 no tag matches, because no tag
        // starts there.
        const int64_t nKnown = c.nKnownTag >= 0 ? positions[static_cast<size_t>(c.nKnownTag)] : -1;
        int64_t nHeader = -1;
        std::vector<uint8_t> record;
        // The walk starts from the packet's tag, which is the last one. The test reads nHeader and
        // record only when the walk answers Found.
        const FlvHeaderWalk walk = WalkBackToSequenceHeader(
            readAt, positions.back(), c.kind, c.nMaxTags, 1024, [nKnown](int64_t n) { return n == nKnown; }, &nHeader,
            &record);
        EXPECT_EQ(c.expected, walk) << c.szName;
        // Position and record are compared only when both the expectation and the answer are
        // Found; a wrong answer has already been reported on the line above.
        if (c.expected != FlvHeaderWalk::Found || walk != FlvHeaderWalk::Found) continue;
        EXPECT_EQ(positions[static_cast<size_t>(c.nHeaderTag)], nHeader) << c.szName;
        // Index 2 appears only in "the nearest of two", whose header holds kOtherRecord.
        const std::vector<uint8_t>& expected = c.nHeaderTag == 2 ? kOtherRecord : kRecord;
        EXPECT_EQ(expected, record) << c.szName;
    }
}

}  // namespace
