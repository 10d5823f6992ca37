#include "reader/flv_tail.h"

#include "reader/big_endian.h"

namespace {

constexpr size_t kTagHeaderSize = kFlvTagHeaderSize;
constexpr size_t kTrailerSize = 4;

// A tag at nOffset whose type is audio, video or script data, whose stream id
// is 0 and whose trailer gives its size, all within the bytes.
bool IsTagHeader(const uint8_t* pTag) {
    const uint8_t nType = pTag[0] & 0x1F;
    return (pTag[0] & 0xC0) == 0 && (nType == 8 || nType == 9 || nType == 18) && ReadBe24(pTag + 8) == 0;
}

bool IsCompleteTag(const uint8_t* pTail, size_t nLength, size_t nOffset) {
    if (nOffset + kTagHeaderSize + kTrailerSize > nLength) return false;
    const uint8_t* pTag = pTail + nOffset;
    if (!IsTagHeader(pTag)) return false;
    const size_t nDataSize = ReadBe24(pTag + 1);
    if (nOffset + kTagHeaderSize + nDataSize + kTrailerSize > nLength) return false;
    return ReadBe32(pTag + kTagHeaderSize + nDataSize) == kTagHeaderSize + nDataSize;
}

}  // namespace

int64_t FindFlvTagRunStart(const uint8_t* pTail, size_t nLength) {
    if (pTail == nullptr || nLength < kTagHeaderSize + kTrailerSize) return -1;
    // The last complete tag: searched from the end, byte by byte, so that a
    // cut tag after it is passed over.
    size_t nLast = nLength - kTagHeaderSize - kTrailerSize + 1;
    bool bFound = false;
    while (nLast-- > 0) {
        if (IsCompleteTag(pTail, nLength, nLast)) {
            bFound = true;
            break;
        }
    }
    if (!bFound) return -1;
    // Back through the sizes that precede each tag.
    size_t nStart = nLast;
    while (nStart >= kTrailerSize) {
        const size_t nPrevious = ReadBe32(pTail + nStart - kTrailerSize);
        if (nPrevious < kTagHeaderSize || nPrevious + kTrailerSize > nStart) break;
        const size_t nCandidate = nStart - kTrailerSize - nPrevious;
        // The tag there must be the one the size names: a complete tag of
        // another size ends elsewhere, not where the run goes on.
        if (!IsCompleteTag(pTail, nLength, nCandidate) ||
            ReadBe24(pTail + nCandidate + 1) + kTagHeaderSize != nPrevious) {
            break;
        }
        nStart = nCandidate;
    }
    return static_cast<int64_t>(nStart);
}

bool IsFlvTagHeaderOfSize(const uint8_t* pHeader, uint32_t nTagSize) {
    if (pHeader == nullptr || nTagSize < kTagHeaderSize) return false;
    return IsTagHeader(pHeader) && ReadBe24(pHeader + 1) == nTagSize - kTagHeaderSize;
}
