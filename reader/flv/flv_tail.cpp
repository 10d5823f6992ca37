#include "reader/flv/flv_tail.h"

#include "reader/flv/big_endian.h"

namespace {

// The type as the demuxer reads it (the filter and reserved bits set aside):
// audio, video or script data; the stream id is passed over.
bool IsTagHeader(const uint8_t* pTag) {
    const uint8_t nType = pTag[0] & 0x1F;
    return nType == kFlvTagAudio || nType == kFlvTagVideo || nType == kFlvTagScript;
}

bool IsCompleteTag(const uint8_t* pTail, size_t nLength, size_t nOffset) {
    if (nOffset + kFlvTagHeaderSize + kFlvTrailerSize > nLength) return false;
    const uint8_t* pTag = pTail + nOffset;
    if (!IsTagHeader(pTag)) return false;
    const size_t nDataSize = ReadBe24(pTag + 1);
    if (nOffset + kFlvTagHeaderSize + nDataSize + kFlvTrailerSize > nLength) return false;
    return IsFlvTrailerOf(ReadBe32(pTag + kFlvTagHeaderSize + nDataSize), static_cast<uint32_t>(nDataSize));
}

// The complete tag that ends where the tag at nNext begins, its trailer
// taken each way the demuxer takes it; false when there is none.
bool FindTagBefore(const uint8_t* pTail, size_t nLength, size_t nNext, size_t* pTag) {
    FlvTagSizes sizes{};
    const int nSizes = FlvTagSizesOfTrailer(ReadBe32(pTail + nNext - kFlvTrailerSize), &sizes);
    for (size_t i = 0; i < static_cast<size_t>(nSizes); ++i) {
        if (size_t{sizes[i]} + kFlvTrailerSize > nNext) continue;
        const size_t nCandidate = nNext - kFlvTrailerSize - sizes[i];
        // The tag there must be the one the size names: a complete tag of
        // another size ends elsewhere, not where the run goes on.
        if (IsCompleteTag(pTail, nLength, nCandidate) &&
            ReadBe24(pTail + nCandidate + 1) + kFlvTagHeaderSize == sizes[i]) {
            *pTag = nCandidate;
            return true;
        }
    }
    return false;
}

// Where the complete tag at nOffset ends, its trailer included.
size_t TagEnd(const uint8_t* pTail, size_t nOffset) {
    return nOffset + kFlvTagHeaderSize + ReadBe24(pTail + nOffset + 1) + kFlvTrailerSize;
}

// The complete tag that holds the one at nTag in its data, else nTag itself.
// A tag's data may itself be FLV tags with their trailers (a writer that
// stored raw RTMP aggregate messages); the demuxer sent into them would read
// their times, which are not the file's. A tag that holds it ends with a
// trailer at or after its end: of those, the one that ends last, and the
// earliest of those that end there, so that every complete tag after its
// start lies within it. Only the bytes after nTag's end are looked at.
size_t OutermostTag(const uint8_t* pTail, size_t nLength, size_t nTag) {
    const size_t nInnerEnd = TagEnd(pTail, nTag);
    for (size_t nEnd = nLength; nEnd >= nInnerEnd; --nEnd) {
        FlvTagSizes sizes{};
        const int nSizes = FlvTagSizesOfTrailer(ReadBe32(pTail + nEnd - kFlvTrailerSize), &sizes);
        size_t nOuter = nTag;
        for (size_t i = 0; i < static_cast<size_t>(nSizes); ++i) {
            if (size_t{sizes[i]} + kFlvTrailerSize > nEnd) continue;
            const size_t nCandidate = nEnd - kFlvTrailerSize - sizes[i];
            if (nCandidate < nOuter && IsCompleteTag(pTail, nLength, nCandidate) &&
                ReadBe24(pTail + nCandidate + 1) + kFlvTagHeaderSize == sizes[i]) {
                nOuter = nCandidate;
            }
        }
        if (nOuter != nTag) return nOuter;
    }
    return nTag;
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
    nLast = OutermostTag(pTail, nLength, nLast);
    // Back through the sizes that precede each tag.
    size_t nStart = nLast;
    while (nStart >= kFlvTrailerSize && FindTagBefore(pTail, nLength, nStart, &nStart)) {
    }
    return static_cast<int64_t>(nStart);
}

bool IsFlvTagHeaderOfSize(const uint8_t* pHeader, uint32_t nTagSize) {
    if (pHeader == nullptr || nTagSize < kFlvTagHeaderSize) return false;
    return IsTagHeader(pHeader) && ReadBe24(pHeader + 1) == nTagSize - kFlvTagHeaderSize;
}

// FFmpeg 5.1 (flv_read_packet) resynchronises unless the trailer is the data
// size + 11, + 10, or the data size when that is not 0. (It also takes the
// running total of the tag sizes since the file's start, which only a read
// from the start knows, and any size after metadata of a writer it knows to
// be wrong: neither is taken here.)
bool IsFlvTrailerOf(uint32_t nTrailer, uint32_t nDataSize) {
    const uint64_t nData = nDataSize;
    return nTrailer == nData + kFlvTagHeaderSize || nTrailer == nData + kFlvTagHeaderSize - 1 ||
           (nTrailer == nData && nTrailer != 0);
}

int FlvTagSizesOfTrailer(uint32_t nTrailer, FlvTagSizes* pSizes) {
    int nSizes = 0;
    // A data size is 24 bits: a tag holds at most that and its header.
    const uint64_t nMost = uint64_t{0xFFFFFF} + kFlvTagHeaderSize;
    const uint64_t nTag = nTrailer;
    for (const uint64_t nSize : {nTag, nTag + 1, nTag + kFlvTagHeaderSize}) {
        const bool bTrailer = nSize >= kFlvTagHeaderSize && nSize <= nMost &&
                              IsFlvTrailerOf(nTrailer, static_cast<uint32_t>(nSize - kFlvTagHeaderSize));
        if (bTrailer) (*pSizes)[static_cast<size_t>(nSizes++)] = static_cast<uint32_t>(nSize);
    }
    return nSizes;
}
