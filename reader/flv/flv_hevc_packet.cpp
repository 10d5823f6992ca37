/*
 * Checks H.265 data from FLV tags through a bounds-checked cursor. It splits a tag body into
 * packet type, composition offset and payload. It checks that a decoder configuration record is
 * well formed and holds a VPS, an SPS and a PPS. It checks that a payload is made up exactly of
 * length-prefixed NAL units, using the length size the record check reported.
 */
#include "reader/flv/flv_hevc_packet.h"

#include "reader/flv/big_endian.h"

namespace {

constexpr size_t kPacketHeaderSize = 4;  // packet type + 24-bit offset
constexpr size_t kConfigFixedSize = 23;  // hvcC up to and including numOfArrays
constexpr uint8_t kNalTypeVps = 32;
constexpr uint8_t kNalTypeSps = 33;
constexpr uint8_t kNalTypePps = 34;

// Bits 1 to 6 of the first NAL header byte: 0x40 gives 32, a VPS.
uint8_t NalType(uint8_t firstHeaderByte) { return (firstHeaderByte >> 1) & 0x3F; }

// A reader over [p, p + n) that fails instead of reading past the end.
struct ByteCursor {
    const uint8_t* p;
    size_t n;

    bool Take(size_t count, const uint8_t** pStart) {
        // A failed take leaves the cursor where it was.
        if (count > n) return false;
        *pStart = p;
        p += count;
        n -= count;
        return true;
    }
    bool TakeBigEndian(int nBytes, uint32_t* pValue) {
        const uint8_t* start = nullptr;
        if (!Take(static_cast<size_t>(nBytes), &start)) return false;
        *pValue = ReadBigEndian(start, static_cast<size_t>(nBytes));
        return true;
    }
};

struct ParameterSetsSeen {
    bool bVps = false;
    bool bSps = false;
    bool bPps = false;
    void Note(uint8_t nalType) {
        bVps = bVps || nalType == kNalTypeVps;
        bSps = bSps || nalType == kNalTypeSps;
        bPps = bPps || nalType == kNalTypePps;
    }
    bool All() const { return bVps && bSps && bPps; }
};

// Each array is a byte whose low six bits give the NAL type, then a 16-bit count, then that many
// NAL units with 16-bit sizes. Each unit must be at least the two header bytes long and of the
// array's type.
bool CheckConfigArray(ByteCursor* pCursor, ParameterSetsSeen* pSeen) {
    uint32_t arrayHeader = 0;
    uint32_t nalCount = 0;
    if (!pCursor->TakeBigEndian(1, &arrayHeader) || !pCursor->TakeBigEndian(2, &nalCount)) return false;
    const uint8_t arrayType = arrayHeader & 0x3F;
    for (uint32_t i = 0; i < nalCount; ++i) {
        uint32_t nalSize = 0;
        const uint8_t* nal = nullptr;
        if (!pCursor->TakeBigEndian(2, &nalSize) || nalSize < 2 || !pCursor->Take(nalSize, &nal)) return false;
        if (NalType(nal[0]) != arrayType) return false;
        pSeen->Note(arrayType);
    }
    return true;
}

}  // namespace

bool SplitFlvHevcPacket(const uint8_t* pBody, size_t nSize, FlvHevcPacket* pPacket) {
    if (pBody == nullptr || pPacket == nullptr || nSize < kPacketHeaderSize) return false;
    if (pBody[0] > static_cast<uint8_t>(FlvHevcPacketType::EndOfSequence)) return false;
    pPacket->type = static_cast<FlvHevcPacketType>(pBody[0]);
    // The offset is a signed 24-bit value: FF FF D8 gives -40.
    pPacket->nCompositionOffset = SignExtend24(ReadBigEndian(pBody + 1, 3));
    pPacket->pPayload = pBody + kPacketHeaderSize;
    // The payload may be empty.
    pPacket->nPayloadSize = nSize - kPacketHeaderSize;
    return true;
}

bool CheckHevcConfigRecord(const uint8_t* pRecord, size_t nSize, int* pNalLengthSize) {
    if (pRecord == nullptr || nSize < kConfigFixedSize) return false;
    // A record that starts like an Annex B start code is not an hvcC; the
    // filter would pass the length-prefixed units through unconverted.
    if (ReadBigEndian(pRecord, 3) == 1 || ReadBigEndian(pRecord, 4) == 1) return false;
    // The low two bits of byte 21 hold the length size less one, so 0x0F gives 4; a size of 3 is
    // refused.
    const int nalLengthSize = (pRecord[21] & 0x03) + 1;
    if (nalLengthSize == 3) return false;
    ByteCursor cursor{pRecord + kConfigFixedSize, nSize - kConfigFixedSize};
    ParameterSetsSeen seen;
    // pRecord[22] is the array count; bytes after the last array are not checked.
    for (uint8_t i = 0; i < pRecord[22]; ++i) {
        if (!CheckConfigArray(&cursor, &seen)) return false;
    }
    if (!seen.All()) return false;
    if (pNalLengthSize != nullptr) *pNalLengthSize = nalLengthSize;
    return true;
}

bool CheckLengthPrefixedUnits(const uint8_t* pUnits, size_t nSize, int nNalLengthSize) {
    // The payload must split exactly into units: with length size 4, 00 00 00 02 40 01 passes,
    // while one extra trailing byte fails.
    if (pUnits == nullptr || nSize == 0 || nNalLengthSize < 1 || nNalLengthSize > 4) return false;
    ByteCursor cursor{pUnits, nSize};
    while (cursor.n > 0) {
        uint32_t nalSize = 0;
        const uint8_t* nal = nullptr;
        if (!cursor.TakeBigEndian(nNalLengthSize, &nalSize) || nalSize < 2 || !cursor.Take(nalSize, &nal)) {
            return false;
        }
    }
    return true;
}
