// The metadata scan of an FLV head on any bytes, held in a block of exactly
// their size.
#include <cstdint>
#include <memory>

#include "reader/flv/flv_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    std::unique_ptr<unsigned char[]> head(new unsigned char[nSize]);
    std::copy(pData, pData + nSize, head.get());
    FlvHeadStatesFrameRate(head.get(), nSize);
    return 0;
}
