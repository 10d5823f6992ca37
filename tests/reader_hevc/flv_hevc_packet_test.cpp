/*
 * Tests three parsers for FLV HEVC video packets. SplitFlvHevcPacket splits a packet body into a
 * type, a signed composition offset and a payload. CheckHevcConfigRecord checks a decoder
 * configuration record and reports its NAL length size. CheckLengthPrefixedUnits checks a buffer
 * of length-prefixed NAL units. Helper builders make records and units byte by byte, and every
 * input goes through ExactCopy so that any read past the end is caught. The rejection tables add
 * every truncation of a good input to the hand-made damaged cases.
 */
#include "reader/flv/flv_hevc_packet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// NAL units with a two-byte header of the given type and a little payload.
Bytes Nal(uint8_t type, size_t payloadSize = 3) {
    // The first header byte holds the type shifted left by one, as in HEVC's two-byte NAL header.
    // Nal(type, 0) is a two-byte unit, the smallest that the checks accept.
    Bytes nal{static_cast<uint8_t>(type << 1), 0x01};
    for (size_t i = 0; i < payloadSize; ++i) nal.push_back(static_cast<uint8_t>(0x40 + i));
    return nal;
}

void PutBigEndian(Bytes* out, uint32_t value, int nBytes) {
    // Writes the low nBytes bytes of value, most significant first. For example, 0x0102 over 2
    // bytes gives 01 02.
    for (int i = nBytes - 1; i >= 0; --i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct ConfigArray {
    uint8_t type;
    std::vector<Bytes> nals;
};

// A 23-byte fixed part, then for each array a byte of 0x80 | type, a two-byte unit count, and each
// unit with a two-byte length. Byte 21 carries lengthSizeMinusOne in its low two bits, and byte 22
// the array count.
Bytes ConfigRecord(const std::vector<ConfigArray>& arrays, int lengthSizeMinusOne = 3) {
    Bytes record(23, 0);
    record[0] = 1;  // configurationVersion
    record[1] = 0x01;
    record[12] = 60;  // level 2
    record[13] = 0xF0;
    record[15] = 0xFC;
    record[16] = 0xFD;
    record[17] = 0xF8;
    record[18] = 0xF8;
    record[21] = static_cast<uint8_t>(0x0C | lengthSizeMinusOne);
    record[22] = static_cast<uint8_t>(arrays.size());
    for (const ConfigArray& array : arrays) {
        record.push_back(static_cast<uint8_t>(0x80 | array.type));
        PutBigEndian(&record, static_cast<uint32_t>(array.nals.size()), 2);
        for (const Bytes& nal : array.nals) {
            PutBigEndian(&record, static_cast<uint32_t>(nal.size()), 2);
            record.insert(record.end(), nal.begin(), nal.end());
        }
    }
    return record;
}

// 79 bytes in all. The VPS array runs over bytes 23 to 32, the SPS array ends at byte 59, and the
// PPS array holds two units.
Bytes GoodRecord() { return ConfigRecord({{32, {Nal(32)}}, {33, {Nal(33, 20)}}, {34, {Nal(34), Nal(34, 5)}}}); }

Bytes Units(const std::vector<Bytes>& nals, int lengthSize = 4) {
    Bytes out;
    for (const Bytes& nal : nals) {
        PutBigEndian(&out, static_cast<uint32_t>(nal.size()), lengthSize);
        out.insert(out.end(), nal.begin(), nal.end());
    }
    return out;
}

// Copies the bytes into a heap block of exactly their size, so that AddressSanitizer
// sees any read past the end.
std::unique_ptr<uint8_t[]> ExactCopy(const Bytes& bytes) {
    // An empty input still gets a one-byte block, so the checks see a non-null pointer with size
    // 0.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() == 0 ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return copy;
}

TEST(SplitFlvHevcPacket, SplitsTypeSignedOffsetAndPayload) {
    struct Case {
        Bytes body;
        FlvHevcPacketType type;
        int32_t offset;
        size_t payloadSize;
    };
    // The offset is a big-endian signed 24-bit value: 0xFFFFB0 is -80, and 0x7FFFFF and 0x800000
    // are its extremes. The payload always starts at byte 4.
    const Case cases[] = {
        {{0, 0, 0, 0, 1, 2, 3}, FlvHevcPacketType::SequenceHeader, 0, 3},
        {{1, 0x00, 0x00, 0x50, 9}, FlvHevcPacketType::CodedUnits, 80, 1},
        {{1, 0xFF, 0xFF, 0xB0, 9, 9}, FlvHevcPacketType::CodedUnits, -80, 2},
        {{1, 0x7F, 0xFF, 0xFF}, FlvHevcPacketType::CodedUnits, 8388607, 0},
        {{1, 0x80, 0x00, 0x00}, FlvHevcPacketType::CodedUnits, -8388608, 0},
        {{2, 0, 0, 0}, FlvHevcPacketType::EndOfSequence, 0, 0},
    };
    for (const Case& c : cases) {
        auto body = ExactCopy(c.body);
        FlvHevcPacket packet{};
        ASSERT_TRUE(SplitFlvHevcPacket(body.get(), c.body.size(), &packet));
        EXPECT_EQ(c.type, packet.type);
        EXPECT_EQ(c.offset, packet.nCompositionOffset);
        EXPECT_EQ(body.get() + 4, packet.pPayload);
        EXPECT_EQ(c.payloadSize, packet.nPayloadSize);
    }
}

TEST(SplitFlvHevcPacket, RejectsShortBodiesAndUnknownTypes) {
    // Bodies shorter than 4 bytes are rejected, and so are types 3 and 0xFF. Only types 0, 1 and 2
    // pass.
    const Bytes cases[] = {{}, {1}, {1, 0}, {1, 0, 0}, {3, 0, 0, 0, 5}, {0xFF, 0, 0, 0}};
    for (const Bytes& c : cases) {
        auto body = ExactCopy(c);
        FlvHevcPacket packet{};
        EXPECT_FALSE(SplitFlvHevcPacket(body.get(), c.size(), &packet)) << "size " << c.size();
    }
    FlvHevcPacket packet{};
    EXPECT_FALSE(SplitFlvHevcPacket(nullptr, 8, &packet));
    const uint8_t body[] = {1, 0, 0, 0};
    EXPECT_FALSE(SplitFlvHevcPacket(body, sizeof body, nullptr));
}

TEST(CheckHevcConfigRecord, AcceptsWholeRecordsAndGivesLengthSize) {
    // lengthSizeMinusOne values 0, 1 and 3 give length sizes 1, 2 and 4.
    for (int minusOne : {0, 1, 3}) {
        const Bytes record = ConfigRecord({{32, {Nal(32)}}, {33, {Nal(33)}}, {34, {Nal(34)}}}, minusOne);
        auto copy = ExactCopy(record);
        int lengthSize = 0;
        EXPECT_TRUE(CheckHevcConfigRecord(copy.get(), record.size(), &lengthSize));
        EXPECT_EQ(minusOne + 1, lengthSize);
    }
    // An SEI array and bytes after the last array are allowed.
    Bytes record = ConfigRecord({{32, {Nal(32)}}, {33, {Nal(33)}}, {34, {Nal(34)}}, {39, {Nal(39, 8)}}});
    record.push_back(0);
    auto copy = ExactCopy(record);
    EXPECT_TRUE(CheckHevcConfigRecord(copy.get(), record.size(), nullptr));
}

TEST(CheckHevcConfigRecord, RejectsDamagedRecords) {
    const Bytes good = GoodRecord();
    struct Case {
        std::string name;
        Bytes record;
    };
    // A buffer that starts with a start code instead of a record is rejected. So are length size
    // 3, missing VPS, SPS or PPS arrays, an empty array, a unit whose type differs from its array,
    // and a one-byte unit.
    std::vector<Case> cases = {
        {"empty", {}},
        {"fixed part cut", Bytes(good.begin(), good.begin() + 22)},
        {"annex b start code",
         Bytes{0, 0, 0, 1, 0x40, 1, 0x0C, 1, 0xFF, 0xFF, 0x01, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"three-byte start code",
         Bytes{0, 0, 1, 0x40, 1, 0x0C, 1, 0xFF, 0xFF, 0x01, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"length size 3", ConfigRecord({{32, {Nal(32)}}, {33, {Nal(33)}}, {34, {Nal(34)}}}, 2)},
        {"no arrays", ConfigRecord({})},
        {"no vps", ConfigRecord({{33, {Nal(33)}}, {34, {Nal(34)}}})},
        {"no sps", ConfigRecord({{32, {Nal(32)}}, {34, {Nal(34)}}})},
        {"no pps", ConfigRecord({{32, {Nal(32)}}, {33, {Nal(33)}}})},
        {"sps array of no units", ConfigRecord({{32, {Nal(32)}}, {33, {}}, {34, {Nal(34)}}})},
        {"nal type differs from array", ConfigRecord({{32, {Nal(32)}}, {33, {Nal(34)}}, {34, {Nal(34)}}})},
        {"one-byte nal", ConfigRecord({{32, {Nal(32)}}, {33, {Bytes{33 << 1}}}, {34, {Nal(34)}}})},
    };
    // Every cut of a good record after its fixed part leaves a unit or an
    // array running past the end.
    for (size_t size = 23; size < good.size(); ++size) {
        // Cuts from 23 to 78 bytes, each leaving a unit or array unfinished.
        cases.push_back({"cut at " + std::to_string(size), Bytes(good.begin(), good.begin() + size)});
    }
    Bytes moreArrays = good;
    // Claims four arrays where three are present.
    moreArrays[22] = 4;
    cases.push_back({"array count beyond the end", moreArrays});
    Bytes longNal = good;
    // Byte 23 is the array type, bytes 24 and 25 the count, and bytes 26 and 27 the first unit's
    // length. Byte 27 set to 0xFF gives 255, past the end.
    longNal[23 + 3 + 1] = 0xFF;  // length of the VPS
    cases.push_back({"nal length beyond the end", longNal});
    Bytes manyNals = good;
    // Byte 25 is the low byte of the VPS count, so the record claims 64 units.
    manyNals[23 + 2] = 0x40;  // VPS count
    cases.push_back({"nal count beyond the end", manyNals});

    for (const Case& c : cases) {
        auto copy = ExactCopy(c.record);
        // The sentinel shows that the output is left unchanged when the check fails.
        int lengthSize = -7;
        EXPECT_FALSE(CheckHevcConfigRecord(copy.get(), c.record.size(), &lengthSize)) << c.name;
        EXPECT_EQ(-7, lengthSize) << c.name;
    }
    EXPECT_FALSE(CheckHevcConfigRecord(nullptr, 100, nullptr));
}

TEST(CheckLengthPrefixedUnits, AcceptsWholeUnitsOfEachLengthSize) {
    // With a one-byte prefix, the largest unit is 202 bytes, which still fits in 255.
    for (int lengthSize : {1, 2, 4}) {
        const Bytes units = Units({Nal(35, 0), Nal(1, 40), Nal(1, 200)}, lengthSize);
        auto copy = ExactCopy(units);
        EXPECT_TRUE(CheckLengthPrefixedUnits(copy.get(), units.size(), lengthSize)) << lengthSize;
    }
}

TEST(CheckLengthPrefixedUnits, RejectsDamagedUnits) {
    // Two units of 32 and 12 bytes behind four-byte prefixes, 52 bytes in all.
    const Bytes good = Units({Nal(19, 30), Nal(1, 10)});
    struct Case {
        std::string name;
        Bytes units;
        int lengthSize;
    };
    // Reading four-byte prefixes two bytes at a time meets a zero length first.
    std::vector<Case> cases = {
        {"empty", {}, 4},           {"zero length", Units({Bytes{}}), 4}, {"one-byte unit", Units({Bytes{2}}), 4},
        {"length size 0", good, 0}, {"length size 5", good, 5},           {"read with the wrong length size", good, 2},
    };
    // Every cut but the one between the two units leaves a unit running past the end.
    const size_t betweenUnits = 4 + 32;
    for (size_t size = 1; size < good.size(); ++size) {
        // A cut at byte 36 leaves one whole unit, which is valid input.
        if (size == betweenUnits) continue;
        cases.push_back({"cut at " + std::to_string(size), Bytes(good.begin(), good.begin() + size), 4});
    }
    Bytes longer = good;
    // good[3] is the low byte of the first length. Changing it by one misaligns the next prefix.
    longer[3] = static_cast<uint8_t>(longer[3] + 1);
    cases.push_back({"first length one too long", longer, 4});
    Bytes shorter = good;
    shorter[3] = static_cast<uint8_t>(shorter[3] - 1);
    cases.push_back({"first length one too short", shorter, 4});
    Bytes huge = good;
    // The top byte set gives a length of 0xFF000020, so the check must not let position plus
    // length wrap.
    huge[0] = 0xFF;
    cases.push_back({"length near 4 GiB", huge, 4});
    Bytes trailing = good;
    // One byte is too short for a four-byte prefix.
    trailing.push_back(0);
    cases.push_back({"trailing byte", trailing, 4});

    for (const Case& c : cases) {
        auto copy = ExactCopy(c.units);
        EXPECT_FALSE(CheckLengthPrefixedUnits(copy.get(), c.units.size(), c.lengthSize)) << c.name;
    }
    EXPECT_FALSE(CheckLengthPrefixedUnits(nullptr, 10, 4));
}

}  // namespace
