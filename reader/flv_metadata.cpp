#include "reader/flv_metadata.h"

#include <algorithm>
#include <iterator>

namespace {

// An AMF key is its 16-bit length and its bytes; a number value follows as
// type 0 and eight bytes.
constexpr unsigned char kFrameRateKey[] = {0x00, 0x09, 'f', 'r', 'a', 'm', 'e', 'r', 'a', 't', 'e', 0x00};
constexpr size_t kNumberBytes = 8;

}  // namespace

bool FlvHeadStatesFrameRate(const unsigned char* pHead, size_t nLength) {
    if (pHead == nullptr) return false;
    const unsigned char* pEnd = pHead + nLength;
    const unsigned char* pFound = std::search(pHead, pEnd, std::begin(kFrameRateKey), std::end(kFrameRateKey));
    return pFound != pEnd && static_cast<size_t>(pEnd - pFound) >= sizeof kFrameRateKey + kNumberBytes;
}
