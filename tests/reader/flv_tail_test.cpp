// Finding the last complete run of FLV tags from the bytes of a file's end.
#include "reader/flv_tail.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Appends one tag of the given type with nDataSize payload bytes and its
// trailing size, the way FLV writers lay them out.
void AppendTag(std::vector<uint8_t>* pBytes, uint8_t nType, uint32_t nDataSize) {
    const uint32_t nTagSize = 11 + nDataSize;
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
                                0};  // stream id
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
        bytes.back() ^= 1;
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
