// The FLV tail scanner on any bytes, checked against its definition: the
// answer is the start of a chain of complete tags that, followed by their
// sizes, ends at the last complete tag of the bytes, or at the complete tag
// that holds it in its data: the one that ends last, the earliest of those
// (every complete tag after its start lies within it, every one before it
// ends before it does); -1 only when no complete tag is there at all. A tag is complete as FFmpeg's FLV demuxer
// reads one without resynchronising: audio, video or script data in the low
// five bits of its first byte, any stream id, and after its data a trailer
// of the data size + 11, + 10, or the data size when that is not 0.
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_text.h"
#include "reader/flv/flv_tail.h"

namespace {

uint32_t Be24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

bool IsComplete(const uint8_t* pBytes, size_t nSize, size_t nAt) {
    if (nAt + 15 > nSize) return false;
    const uint8_t* p = pBytes + nAt;
    const uint8_t nType = p[0] & 0x1F;
    if (nType != 8 && nType != 9 && nType != 18) return false;
    const uint32_t nBody = Be24(p + 1);
    if (nAt + 15 + nBody > nSize) return false;
    const uint32_t nTrailer = (Be24(p + 11 + nBody) << 8) | p[14 + nBody];
    return nTrailer == nBody + 11 || nTrailer == nBody + 10 || (nTrailer == nBody && nBody != 0);
}

bool AnyCompleteAfter(const uint8_t* pBytes, size_t nSize, int64_t nAfter) {
    for (size_t i = static_cast<size_t>(nAfter + 1); i < nSize; ++i) {
        if (IsComplete(pBytes, nSize, i)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    // An exact copy, so that a read past the end is caught.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[nSize]);
    std::copy(pData, pData + nSize, bytes.get());
    const int64_t nStart = FindFlvTagRunStart(bytes.get(), nSize);
    if (nStart < 0) {
        FUZZ_CHECK(nStart == -1);
        FUZZ_CHECK(!AnyCompleteAfter(bytes.get(), nSize, -1));
        return 0;
    }
    size_t nAt = static_cast<size_t>(nStart);
    FUZZ_CHECK(IsComplete(bytes.get(), nSize, nAt));
    for (;;) {
        const size_t nNext = nAt + 15 + Be24(bytes.get() + nAt + 1);
        if (!IsComplete(bytes.get(), nSize, nNext)) break;
        nAt = nNext;
    }
    const size_t nEnd = nAt + 15 + Be24(bytes.get() + nAt + 1);
    FUZZ_CHECK(!AnyCompleteAfter(bytes.get(), nSize, static_cast<int64_t>(nEnd) - 1));
    // Every other complete tag ends before the chain's last one does, or
    // within it when it starts within it.
    for (size_t i = 0; i < nEnd; ++i) {
        if (i == nAt || !IsComplete(bytes.get(), nSize, i)) continue;
        const size_t nOtherEnd = i + 15 + Be24(bytes.get() + i + 1);
        FUZZ_CHECK(i < nAt ? nOtherEnd < nEnd : nOtherEnd <= nEnd);
    }
    return 0;
}
