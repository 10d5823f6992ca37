// Video tags whose bodies are raw RTMP chunks, as a broken RTMP-to-FLV writer
// stores them: every tag stamped 0, its first byte VP6's codec byte (flagged
// key or inter), then one RTMP message in chunks. The messages are aggregate
// messages, whose payload is FLV tags of their own with the server's times
// and their own trailers. Such tags decode to no picture and all stand at one
// time: alone they make a recording of no duration and no key frame; among a
// real H.264 stream (whose codec they do not share) they are another video
// stream, whose packets are no key frames either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/flv_tags.h"
#include "common/info_open_check.h"
#include "common/temp_dir.h"
#include "reader/file_flv.h"
#include "reader/flv/flv_tag_info.h"
#include "reader/rec_file_info_open.h"
#include "reader_test_support.h"

namespace {

// An RTMP server's clock in milliseconds: past 2^31, as a long-running one's.
constexpr uint32_t kServerClockMs = 3000000000U;
constexpr uint32_t kRtmpChunkSize = 128;
// The tags of the writer's file.
constexpr int kGarbageTags = 2409;

void PutBe(std::vector<uint8_t>* pBytes, uint32_t nValue, int nBytes) {
    for (int nShift = 8 * (nBytes - 1); nShift >= 0; nShift -= 8) {
        pBytes->push_back(static_cast<uint8_t>(nValue >> nShift));
    }
}

// An aggregate message's payload: two H.264 video tags of the server's clock,
// each with its trailer.
std::vector<uint8_t> AggregatePayload(std::mt19937* pRng, uint32_t* pServerMs) {
    std::vector<uint8_t> payload;
    for (int n = 0; n < 2; ++n) {
        const uint32_t nData = 5 + (*pRng)() % 40;
        const size_t nStart = payload.size();
        payload.push_back(9);
        PutBe(&payload, nData, 3);
        PutBe(&payload, *pServerMs & 0xFFFFFF, 3);
        payload.push_back(static_cast<uint8_t>(*pServerMs >> 24));
        PutBe(&payload, 0, 3);
        const uint8_t prefix[] = {0x27, 1, 0, 0, 0};
        payload.insert(payload.end(), prefix, prefix + sizeof(prefix));
        for (uint32_t i = 5; i < nData; ++i) payload.push_back(static_cast<uint8_t>((*pRng)()));
        PutBe(&payload, static_cast<uint32_t>(payload.size() - nStart), 4);
        *pServerMs += 40;
    }
    return payload;
}

// One tag as the writer stored it: VP6's codec byte, then the message in
// chunks of 128 bytes, a type-0 chunk header on chunk stream 4 before the
// first, a 0xC4 basic header before each further one.
FlvTag RtmpChunkTag(std::mt19937* pRng, uint32_t* pServerMs) {
    const std::vector<uint8_t> payload = AggregatePayload(pRng, pServerMs);
    FlvTag tag;
    tag.nType = 9;
    tag.nTime = 0;
    tag.body.push_back((*pRng)() % 2 == 0 ? 0x14 : 0x24);
    tag.body.push_back(0x04);
    PutBe(&tag.body, 0, 3);
    PutBe(&tag.body, static_cast<uint32_t>(payload.size()), 3);
    tag.body.push_back(0x16);  // aggregate message
    PutBe(&tag.body, 1, 4);
    for (size_t nOffset = 0; nOffset < payload.size(); nOffset += kRtmpChunkSize) {
        if (nOffset > 0) tag.body.push_back(0xC4);
        const size_t nEnd = std::min(payload.size(), nOffset + kRtmpChunkSize);
        tag.body.insert(tag.body.end(), payload.begin() + static_cast<long>(nOffset),
                        payload.begin() + static_cast<long>(nEnd));
    }
    return tag;
}

FlvTags GarbageAlone(int nTags) {
    FlvTags flv;
    flv.header = std::string("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00", 13);
    std::mt19937 rng(43);
    uint32_t nServerMs = kServerClockMs;
    for (int n = 0; n < nTags; ++n) flv.tags.push_back(RtmpChunkTag(&rng, &nServerMs));
    return flv;
}

// The recorder's H.264 + AAC file with three garbage tags after every fifth
// tag (tag by tag the writer passed the server's stream on, now and then the
// raw chunks).
FlvTags GarbageAmongH264(const FlvTags& clean) {
    FlvTags flv;
    flv.header = clean.header;
    std::mt19937 rng(7);
    uint32_t nServerMs = kServerClockMs;
    for (size_t i = 0; i < clean.tags.size(); ++i) {
        flv.tags.push_back(clean.tags[i]);
        if (i < 3 || i % 5 != 0) continue;
        for (int n = 0; n < 3; ++n) flv.tags.push_back(RtmpChunkTag(&rng, &nServerMs));
    }
    return flv;
}

struct Played {
    int32_t nInfoDuration = -1;  // the information opening's
    int32_t nPlayDuration = -1;  // the opening for play's
    std::vector<uint64_t> keyTimes;
    size_t nKeysWithoutPayload = 0;
    std::vector<uint64_t> forwardSteps;
};

Played Play(const std::string& path) {
    Played played;
    RecFileFacts facts{};
    if (OpenRecFileForInfo(path.c_str(), 1, 0, 0, 0, &facts) == 0) played.nInfoDuration = facts.fileInfo.nDuration;
    CFileFLV reader;
    if (reader.Open(path.c_str(), 1, 0, 0, 0) != 0) return played;
    played.nPlayDuration = reader.m_fileInfo.nDuration;
    for (const FrameCopy& frame : ReadToEnd(reader)) {
        if (!IsKey(frame.info)) continue;
        if (frame.data.empty()) {
            ++played.nKeysWithoutPayload;
        } else {
            played.keyTimes.push_back(frame.info.nTimeStamp);
        }
    }
    FrameInfo frame{};
    if (reader.SeekBegin() != 0 || reader.ReadFrame(&frame, nullptr) != 0) return played;
    for (int n = 0; n < 64; ++n) {
        frame = FrameInfo{};
        if (reader.ForwardIFrame(&frame, nullptr) != 0) break;
        played.forwardSteps.push_back(frame.nTimeStamp);
    }
    return played;
}

TEST(RtmpChunkTags, AloneTheyMakeNoDurationAndNoKeyFrame) {
    QuietFfmpeg();
    TempDir folder;
    const std::string path = folder / kNamedFile;
    ASSERT_TRUE(WriteFlvTags(path, GarbageAlone(kGarbageTags)));
    const Played played = Play(path);
    EXPECT_EQ(played.nInfoDuration, 0);
    EXPECT_EQ(played.nPlayDuration, 0);
    EXPECT_TRUE(played.keyTimes.empty());
    EXPECT_EQ(played.nKeysWithoutPayload, 0U);
    EXPECT_TRUE(played.forwardSteps.empty());
    ExpectInfoOpenAsPlayOpen(path);
}

TEST(RtmpChunkTags, AmongH264TheyChangeNothing) {
    QuietFfmpeg();
    TempDir folder;
    FlvTags clean;
    ASSERT_TRUE(ReadFlvTags(NamedH264Aac(), &clean));
    const std::string cleanPath = folder / "02_1_0_0_2020010112300500.flv";
    const std::string mixedPath = folder / "02_2_0_0_2020010112300500.flv";
    ASSERT_TRUE(WriteFlvTags(cleanPath, clean));
    ASSERT_TRUE(WriteFlvTags(mixedPath, GarbageAmongH264(clean)));
    const Played expected = Play(cleanPath);
    const Played played = Play(mixedPath);
    ASSERT_GT(expected.nPlayDuration, 0);
    ASSERT_FALSE(expected.keyTimes.empty());
    EXPECT_EQ(played.nInfoDuration, expected.nInfoDuration);
    EXPECT_EQ(played.nPlayDuration, expected.nPlayDuration);
    EXPECT_EQ(played.keyTimes, expected.keyTimes);
    EXPECT_EQ(played.nKeysWithoutPayload, 0U);
    EXPECT_EQ(played.forwardSteps, expected.forwardSteps);
    ExpectInfoOpenAsPlayOpen(mixedPath);
}

// The same layout at 100,000 tags (20 MiB): the information opening keeps to
// its bound, however many tags stand at that one time, and both openings
// find no duration in them.
TEST(RtmpChunkTags, ManyOpenWithinTheInformationBound) {
    QuietFfmpeg();
    TempDir folder;
    const std::string path = folder / kNamedFile;
    ASSERT_TRUE(WriteFlvTags(path, GarbageAlone(100000)));
    RecFileFacts facts{};
    ASSERT_EQ(OpenRecFileForInfo(path.c_str(), 1, 0, 0, 0, &facts), 0U);
    EXPECT_EQ(facts.fileInfo.nDuration, 0);
    EXPECT_LE(facts.nBytesRead, static_cast<uint64_t>(kMostFlvInfoBytes));
    CFileFLV reader;
    ASSERT_EQ(reader.Open(path.c_str(), 1, 0, 0, 0), 0);
    EXPECT_EQ(reader.m_fileInfo.nDuration, 0);
}

}  // namespace
