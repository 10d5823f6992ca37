// The layout a decoded picture is delivered in: planar YUV 4:2:0, rows back
// to back, w*h bytes of luma, then two chroma planes of w/2 by h/2 (halves
// truncated). Decoders give that layout or one close to it (4:2:2, 4:4:4),
// and a few give packed RGB (Screen Video, say), which is converted.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

// Bytes of the delivered layout for a w by h picture; 0 when the picture is
// empty, its pixel format cannot be delivered, or the size does not fit a
// 32-bit length.
uint32_t Yuv420Size(const AVFrame* pPicture);

// Writes the picture into pTarget, which holds at least Yuv420Size bytes.
// False (nothing written) for what Yuv420Size refuses.
bool WriteYuv420(const AVFrame* pPicture, uint8_t* pTarget);
