/*
 * Strips emulation prevention bytes from a NAL unit's payload.
 */
#include "reader/flv/rbsp_bits.h"

std::vector<uint8_t> UnescapedPayload(const uint8_t* pNal, size_t nLength) {
    std::vector<uint8_t> bytes;
    bytes.reserve(nLength);
    int nZeros = 0;
    for (size_t i = 1; i < nLength; ++i) {  // past the NAL header
        // A 3 after two zeros is dropped and resets the count: 00 00 03 03 yields 00 00 03.
        if (nZeros >= 2 && pNal[i] == 3) {
            nZeros = 0;
            continue;
        }
        nZeros = pNal[i] == 0 ? nZeros + 1 : 0;
        bytes.push_back(pNal[i]);
    }
    return bytes;
}
