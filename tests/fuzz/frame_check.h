// The rules every delivered frame keeps, whatever the input: a known type,
// a payload that lies wholly in memory the reader owns (every byte is read,
// so AddressSanitizer sees an overrun) and a picture as long as its size.
#pragma once

#include <cstdint>

#include "duruzuruz_ova.h"
#include "fuzz/fuzz_text.h"

inline void CheckDeliveredFrame(const FrameInfo& frame) {
    FUZZ_CHECK(frame.nFrameType <= ZAZAVO_FRAME_PICTURE);
    FUZZ_CHECK(frame.pData != nullptr || frame.nDataLen == 0);
    volatile uint8_t nSum = 0;
    for (uint32_t i = 0; frame.pData != nullptr && i < frame.nDataLen; ++i) {
        nSum = static_cast<uint8_t>(nSum + frame.pData[i]);
    }
    if (frame.pData != nullptr && frame.nFrameType >= ZAZAVO_FRAME_PICTURE_KEY) {
        const uint64_t nLuma = uint64_t{frame.nWidth} * frame.nHeight;
        FUZZ_CHECK(frame.nDataLen == nLuma + nLuma / 2);
    }
}

inline bool IsVideoFrame(const FrameInfo& frame) {
    return frame.nFrameType != ZAZAVO_FRAME_AUDIO && frame.nFrameType != ZAZAVO_FRAME_OTHER;
}
inline bool IsKeyFrame(const FrameInfo& frame) {
    return frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY || frame.nFrameType == ZAZAVO_FRAME_PICTURE_KEY;
}
