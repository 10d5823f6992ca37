// The watermark trailer: the last four bytes hold, little-endian,
// 0x00706B77 ("wkp\0") plus the number of bytes in front of them.
#include <cstring>

#include "duruzuruz_ova.h"

extern "C" ZAZAVO_API int ZAZAVO_CheckWaterMark(const uint8_t* pData, int nLen) {
    if (pData == nullptr || nLen < 4) return 1;
    const uint8_t* pTrailer = pData + nLen - 4;
    const uint32_t nTrailer = static_cast<uint32_t>(pTrailer[0]) | (static_cast<uint32_t>(pTrailer[1]) << 8) |
                              (static_cast<uint32_t>(pTrailer[2]) << 16) | (static_cast<uint32_t>(pTrailer[3]) << 24);
    const uint32_t nMark = nTrailer - static_cast<uint32_t>(nLen - 4);
    const char szMark[4] = {static_cast<char>(nMark & 0xFF), static_cast<char>((nMark >> 8) & 0xFF),
                            static_cast<char>((nMark >> 16) & 0xFF), '\0'};
    return std::strncmp(szMark, "wkp", 3) == 0 ? 0 : 1;
}
