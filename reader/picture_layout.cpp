/*
 * Turns a decoded FFmpeg frame into planar 4:2:0 bytes. The pixel format's descriptor decides the
 * path: 8-bit planar YUV is copied plane by plane, with chroma rows and samples picked to halve
 * resolution, and 8-bit RGB is converted to BT.601 studio-range luma and 2x2-averaged chroma.
 * Yuv420Size accepts or refuses a frame; WriteYuv420 asks it again before writing.
 */
#include "reader/picture_layout.h"

#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// Palette, bit-packed, hardware-surface and big-endian formats cannot be read as one plain byte
// per sample, so any of these flags refuses the format.
constexpr uint64_t kExcludedFlags =
    AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BE;

// Three components of 8 bits each, one byte per sample, unshifted.
bool HasThreeByteComponents(const AVPixFmtDescriptor* pDesc) {
    if (pDesc == nullptr || pDesc->nb_components < 3 || (pDesc->flags & kExcludedFlags) != 0) return false;
    for (int i = 0; i < 3; ++i) {
        const AVComponentDescriptor& comp = pDesc->comp[i];
        if (comp.depth != 8 || comp.shift != 0 || comp.step < 1) return false;
    }
    return true;
}

// 8-bit planar YUV whose chroma is subsampled by at most 2 in each direction:
// the layouts from which a 4:2:0 picture can be copied row by row.
bool IsCopyableYuv(const AVPixFmtDescriptor* pDesc) {
    if (!HasThreeByteComponents(pDesc) || (pDesc->flags & AV_PIX_FMT_FLAG_RGB) != 0) return false;
    if ((pDesc->flags & AV_PIX_FMT_FLAG_PLANAR) == 0) return false;
    // Subsampling of 0 or 1 (log2) in each direction passes, so 4:2:0, 4:2:2 and 4:4:4 do; 4:1:1,
    // with log2 width 2, does not.
    if (pDesc->log2_chroma_w > 1 || pDesc->log2_chroma_h > 1) return false;
    for (int i = 0; i < 3; ++i) {
        const AVComponentDescriptor& comp = pDesc->comp[i];
        if (comp.plane != i || comp.step != 1 || comp.offset != 0) return false;
    }
    return true;
}

// 8-bit RGB, packed (BGR24, RGBA, ...) or planar (GBRP): FFmpeg describes
// every such format with red, green and blue as its first three components.
bool IsConvertibleRgb(const AVPixFmtDescriptor* pDesc) {
    return HasThreeByteComponents(pDesc) && (pDesc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

void CopyYuv(const AVFrame* pPicture, const AVPixFmtDescriptor* pDesc, uint8_t* pTarget) {
    const size_t nWidth = static_cast<size_t>(pPicture->width);
    const int h = pPicture->height;
    const size_t nLuma = nWidth * static_cast<size_t>(h);
    // For 4:2:0 log2 is 1, giving a step of 1; for 4:4:4 log2 is 0, giving a step of 2, so every
    // other source row and sample is taken.
    const int nRowStep = 2 >> pDesc->log2_chroma_h;  // source chroma rows per output row
    const int nColStep = 2 >> pDesc->log2_chroma_w;  // source chroma samples per output sample
    const size_t nHalfWidth = nWidth / 2;
    for (int r = 0; r < h; ++r) {
        std::memcpy(pTarget + r * nWidth, pPicture->data[0] + static_cast<ptrdiff_t>(r) * pPicture->linesize[0],
                    nWidth);
    }
    // U follows the w*h luma bytes and V follows U's quarter: for 640x480, U starts at 307200 and
    // V at 384000.
    const size_t nOffsets[2] = {nLuma, nLuma + nLuma / 4};
    for (int plane = 1; plane <= 2; ++plane) {
        for (int r = 0; r < h / 2; ++r) {
            const uint8_t* pSource =
                pPicture->data[plane] + static_cast<ptrdiff_t>(r) * nRowStep * pPicture->linesize[plane];
            uint8_t* pRow = pTarget + nOffsets[plane - 1] + (static_cast<size_t>(r) * nWidth) / 2;
            if (nColStep == 1) {
                std::memcpy(pRow, pSource, nHalfWidth);
            } else {
                // Chroma with a sample per luma column is thinned by taking every second sample,
                // without averaging.
                for (size_t x = 0; x < nHalfWidth; ++x) pRow[x] = pSource[x * 2];
            }
        }
    }
}

struct Rgb {
    int r, g, b;
};

Rgb PixelAt(const AVFrame* pPicture, const AVPixFmtDescriptor* pDesc, int x, int y) {
    int values[3];
    for (int i = 0; i < 3; ++i) {
        const AVComponentDescriptor& comp = pDesc->comp[i];
        // A component may sit in its own plane (GBRP) or be interleaved with the others in one
        // (BGR24), so its plane, step and offset locate its byte.
        const uint8_t* pRow = pPicture->data[comp.plane] + static_cast<ptrdiff_t>(y) * pPicture->linesize[comp.plane];
        values[i] = pRow[static_cast<ptrdiff_t>(x) * comp.step + comp.offset];
    }
    return Rgb{values[0], values[1], values[2]};
}

// ITU-R BT.601, studio range, as decoders of YUV video expect it.
uint8_t LumaOf(const Rgb& p) { return static_cast<uint8_t>(((66 * p.r + 129 * p.g + 25 * p.b + 128) >> 8) + 16); }
// Each difference's coefficients sum to zero, so any grey gives 128: for white, (0 + 128) >> 8 is
// 0, plus 128.
uint8_t BlueDifferenceOf(const Rgb& p) {
    return static_cast<uint8_t>(((-38 * p.r - 74 * p.g + 112 * p.b + 128) >> 8) + 128);
}
uint8_t RedDifferenceOf(const Rgb& p) {
    return static_cast<uint8_t>(((112 * p.r - 94 * p.g - 18 * p.b + 128) >> 8) + 128);
}

// Luma of every pixel; chroma of each 2x2 block from the block's mean colour.
void ConvertRgb(const AVFrame* pPicture, const AVPixFmtDescriptor* pDesc, uint8_t* pTarget) {
    const int w = pPicture->width;
    const int h = pPicture->height;
    const size_t nLuma = static_cast<size_t>(w) * static_cast<size_t>(h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) pTarget[static_cast<size_t>(y) * w + x] = LumaOf(PixelAt(pPicture, pDesc, x, y));
    }
    uint8_t* pU = pTarget + nLuma;
    uint8_t* pV = pU + nLuma / 4;
    for (int r = 0; r < h / 2; ++r) {
        for (int c = 0; c < w / 2; ++c) {
            Rgb sum{0, 0, 0};
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const Rgb p = PixelAt(pPicture, pDesc, 2 * c + dx, 2 * r + dy);
                    sum = Rgb{sum.r + p.r, sum.g + p.g, sum.b + p.b};
                }
            }
            // Adding 2 before dividing by 4 rounds the four-pixel mean to nearest: a sum of 10
            // gives 3, not 2.
            const Rgb mean{(sum.r + 2) / 4, (sum.g + 2) / 4, (sum.b + 2) / 4};
            const size_t nAt = (static_cast<size_t>(r) * static_cast<size_t>(w)) / 2 + static_cast<size_t>(c);
            pU[nAt] = BlueDifferenceOf(mean);
            pV[nAt] = RedDifferenceOf(mean);
        }
    }
}

}  // namespace

uint32_t Yuv420Size(const AVFrame* pPicture) {
    if (pPicture == nullptr || pPicture->width <= 0 || pPicture->height <= 0) return 0;
    const AVPixFmtDescriptor* pDesc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pPicture->format));
    if (!IsCopyableYuv(pDesc) && !IsConvertibleRgb(pDesc)) return 0;
    // Width and height multiply in 64 bits; the two quarter-size chroma planes add half the luma,
    // so 640x480 gives 307200 + 153600 = 460800 bytes.
    const uint64_t nLuma = static_cast<uint64_t>(pPicture->width) * static_cast<uint64_t>(pPicture->height);
    const uint64_t nTotal = nLuma + nLuma / 2;
    // A total beyond 32 bits is refused with 0, the same value as an unusable format.
    return nTotal > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(nTotal);
}

bool WriteYuv420(const AVFrame* pPicture, uint8_t* pTarget) {
    if (Yuv420Size(pPicture) == 0 || pTarget == nullptr) return false;
    const AVPixFmtDescriptor* pDesc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pPicture->format));
    // No format passes both tests: the YUV one requires the RGB flag clear and the RGB one
    // requires it set.
    if (IsCopyableYuv(pDesc)) {
        CopyYuv(pPicture, pDesc, pTarget);
    } else {
        ConvertRgb(pPicture, pDesc, pTarget);
    }
    return true;
}
