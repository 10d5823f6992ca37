// Finding the last complete run of FLV tags from the bytes of a file's end.
#include "reader/flv/flv_tail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// How a writer fills the trailer and the stream id of its tags: as the
// format says, or in ways FFmpeg's FLV demuxer reads as usual too.
struct TagLayout {
    int nTrailerExtra = 11;  // the trailer is the data size plus this
    uint8_t nStreamId = 0;   // the last byte of the stream id
};

// Appends one tag of the given type with nDataSize payload bytes and its
// trailing size, the way FLV writers lay them out.
void AppendTag(std::vector<uint8_t>* pBytes, uint8_t nType, uint32_t nDataSize, TagLayout layout = {}) {
    const uint32_t nTagSize = nDataSize + static_cast<uint32_t>(layout.nTrailerExtra);
    const uint8_t header[11] = {nType,
                                static_cast<uint8_t>(nDataSize >> 16),
                                static_cast<uint8_t>(nDataSize >> 8),
                                static_cast<uint8_t>(nDataSize),
                                0,
                                0,
                                40,
                                0,  // timestamp
                                0,
                                0,
                                layout.nStreamId};  // stream id
    pBytes->insert(pBytes->end(), header, header + sizeof(header));
    pBytes->insert(pBytes->end(), nDataSize, 0xAB);
    for (int nShift = 24; nShift >= 0; nShift -= 8) pBytes->push_back(static_cast<uint8_t>(nTagSize >> nShift));
}

struct TailCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t expected;
};

std::vector<TailCase> TailCases() {
    std::vector<TailCase> cases;
    {
        // A piece that starts mid-tag: the run starts at the first whole tag.
        std::vector<uint8_t> bytes(7, 0x55);
        AppendTag(&bytes, 9, 20);
        AppendTag(&bytes, 8, 5);
        AppendTag(&bytes, 9, 300);
        cases.push_back({"starts mid-tag", bytes, 7});
    }
    {
        // A file cut inside its last tag: the complete tags before it count.
        std::vector<uint8_t> bytes;
        AppendTag(&bytes, 9, 20);
        AppendTag(&bytes, 8, 5);
        const uint8_t cut[] = {9, 0, 1, 0, 0, 0, 80, 0, 0, 0, 0, 1, 2, 3};
        bytes.insert(bytes.end(), cut, cut + sizeof(cut));
        cases.push_back({"cut last tag", bytes, 0});
    }
    {
        // A size that does not match the tag before it ends the walk back.
        std::vector<uint8_t> bytes;
        AppendTag(&bytes, 9, 20);
        std::vector<uint8_t> later;
        AppendTag(&later, 8, 5);
        bytes.back() ^= 0x40;
        const int64_t nStart = static_cast<int64_t>(bytes.size());
        bytes.insert(bytes.end(), later.begin(), later.end());
        cases.push_back({"broken size before", bytes, nStart});
    }
    {
        // The size before the last tag names a complete tag further back
        // that ends elsewhere: it is no tag of the run.
        std::vector<uint8_t> bytes;
        AppendTag(&bytes, 9, 20);
        AppendTag(&bytes, 8, 5);
        const uint32_t nToFirst = static_cast<uint32_t>(bytes.size()) - 4;
        for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(nToFirst >> (24 - 8 * i));
        const int64_t nStart = static_cast<int64_t>(bytes.size());
        AppendTag(&bytes, 9, 10);
        cases.push_back({"size names a tag ending elsewhere", bytes, nStart});
    }
    // Trailers and stream ids that the demuxer reads past: the whole run,
    // each way alone and mixed, with the filter bit of the type set.
    const struct {
        const char* name;
        TagLayout layout;
    } layouts[] = {
        {"stream id 1", {11, 1}},
        {"trailer the data size", {0, 0}},
        {"trailer the data size + 10", {10, 0}},
    };
    for (const auto& layout : layouts) {
        std::vector<uint8_t> bytes(5, 0x55);
        AppendTag(&bytes, 9, 20, layout.layout);
        AppendTag(&bytes, 8, 5, layout.layout);
        AppendTag(&bytes, 9, 300, layout.layout);
        cases.push_back({layout.name, bytes, 5});
    }
    {
        std::vector<uint8_t> bytes(3, 0x55);
        AppendTag(&bytes, 9, 20, {0, 0});
        AppendTag(&bytes, 8 | 0x20, 5, {10, 1});
        AppendTag(&bytes, 9, 30);
        AppendTag(&bytes, 18, 40, {0, 0});
        cases.push_back({"mixed", bytes, 3});
    }
    {
        // A trailer that counts none of those ways ends the walk back.
        std::vector<uint8_t> bytes;
        AppendTag(&bytes, 9, 20, {12, 0});
        const int64_t nStart = static_cast<int64_t>(bytes.size());
        AppendTag(&bytes, 8, 5);
        cases.push_back({"trailer the data size + 12", bytes, nStart});
    }
    {
        // An empty tag whose trailer is its data size, 0, is not complete.
        std::vector<uint8_t> bytes;
        AppendTag(&bytes, 9, 20);
        AppendTag(&bytes, 8, 0, {0, 0});
        cases.push_back({"empty tag with trailer 0", bytes, 0});
    }
    {
        // The last tag's data holds tags with their own trailers (an RTMP
        // aggregate message stored as it came): the run is the file's tags.
        std::vector<uint8_t> inner;
        AppendTag(&inner, 9, 12);
        AppendTag(&inner, 9, 7);
        std::vector<uint8_t> bytes(6, 0x55);
        AppendTag(&bytes, 9, 20);
        const size_t nLast = bytes.size();
        AppendTag(&bytes, 9, static_cast<uint32_t>(inner.size() + 13));
        std::copy(inner.begin(), inner.end(), bytes.begin() + static_cast<std::ptrdiff_t>(nLast + 11 + 13));
        cases.push_back({"tags inside the last tag", bytes, 6});
    }
    cases.push_back({"no tag", std::vector<uint8_t>(100, 0), -1});
    cases.push_back({"too short", std::vector<uint8_t>(3, 9), -1});
    return cases;
}

TEST(FlvTail, FindsTheStartOfTheLastCompleteTags) {
    for (const TailCase& tailCase : TailCases()) {
        EXPECT_EQ(FindFlvTagRunStart(tailCase.bytes.data(), tailCase.bytes.size()), tailCase.expected) << tailCase.name;
    }
    EXPECT_EQ(FindFlvTagRunStart(nullptr, 100), -1);
}

}  // namespace
