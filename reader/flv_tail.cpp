#include "reader/flv_tail.h"

#include "reader/big_endian.h"

namespace {

// A tag at nOffset whose type is audio, video or script data, whose stream id
// is 0 and whose trailer gives its size, all within the bytes.
bool IsTagHeader(const uint8_t* pTag) {
    const uint8_t nType = pTag[0] & 0x1F;
    return (pTag[0] & 0xC0) == 0 && (nType == kFlvTagAudio || nType == kFlvTagVideo || nType == kFlvTagScript) &&
           ReadBe24(pTag + 8) == 0;
}

bool IsCompleteTag(const uint8_t* pTail, size_t nLength, size_t nOffset) {
    if (nOffset + kFlvTagHeaderSize + kFlvTrailerSize > nLength) return false;
    const uint8_t* pTag = pTail + nOffset;
    if (!IsTagHeader(pTag)) return false;
    const size_t nDataSize = ReadBe24(pTag + 1);
    if (nOffset + kFlvTagHeaderSize + nDataSize + kFlvTrailerSize > nLength) return false;
    return ReadBe32(pTag + kFlvTagHeaderSize + nDataSize) == kFlvTagHeaderSize + nDataSize;
}

}  // namespace

int64_t FindFlvTagRunStart(const uint8_t* pTail, size_t nLength) {
    if (pTail == nullptr || nLength < kFlvTagHeaderSize + kFlvTrailerSize) return -1;
    // The last complete tag: searched from the end, byte by byte, so that a
    // cut tag after it is passed over.
    size_t nLast = nLength - kFlvTagHeaderSize - kFlvTrailerSize + 1;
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
    while (nStart >= kFlvTrailerSize) {
        const size_t nPrevious = ReadBe32(pTail + nStart - kFlvTrailerSize);
        if (nPrevious < kFlvTagHeaderSize || nPrevious + kFlvTrailerSize > nStart) break;
        const size_t nCandidate = nStart - kFlvTrailerSize - nPrevious;
        // The tag there must be the one the size names: a complete tag of
        // another size ends elsewhere, not where the run goes on.
        if (!IsCompleteTag(pTail, nLength, nCandidate) ||
            ReadBe24(pTail + nCandidate + 1) + kFlvTagHeaderSize != nPrevious) {
            break;
        }
        nStart = nCandidate;
    }
    return static_cast<int64_t>(nStart);
}

bool IsFlvTagHeaderOfSize(const uint8_t* pHeader, uint32_t nTagSize) {
    if (pHeader == nullptr || nTagSize < kFlvTagHeaderSize) return false;
    return IsTagHeader(pHeader) && ReadBe24(pHeader + 1) == nTagSize - kFlvTagHeaderSize;
}
