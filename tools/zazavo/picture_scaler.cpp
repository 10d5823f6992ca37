/*
 * Shrinks a decoded 8-bit planar YUV frame into a newly allocated YUVJ420P frame by averaging, for
 * each target sample, the block of source samples it covers. ScalePicture checks the format,
 * derives an even height in proportion, allocates the target and then handles the three planes in
 * turn. For each plane, ScalePlane maps every target pixel to a source rectangle, AreaMean
 * averages that rectangle, and a 256-entry table from FillLevels stretches limited-range values to
 * full range, or passes them through when the source is already full range.
 */
#include "zazavo/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

struct Plane {
    const uint8_t* data;
    int linesize, width, height;
};

using Levels = uint8_t[256];

// JPEG takes full-range samples; video is mostly limited-range (16 to 235,
// 16 to 240 for colour), which would look washed out unless stretched.
void FillLevels(bool fullRange, bool luma, Levels& levels) {
    // Luma maps 16 to 0 and 235 to 255. Colour maps 16 to lround(-127.5)+128 = 0 and 240 to
    // 128+128 = 256, which is clamped to 255. Values outside the limited range clamp to 0 or 255.
    for (int value = 0; value < 256; ++value) {
        const long stretched =
            luma ? std::lround((value - 16) * 255.0 / 219) : std::lround((value - 128) * 255.0 / 224) + 128;
        levels[value] = static_cast<uint8_t>(fullRange ? value : std::clamp(stretched, 0L, 255L));
    }
}

bool IsFullRange(const AVFrame& frame) {
    return frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P ||
           frame.format == AV_PIX_FMT_YUVJ422P || frame.format == AV_PIX_FMT_YUVJ444P ||
           frame.format == AV_PIX_FMT_YUVJ440P || frame.format == AV_PIX_FMT_YUVJ411P;
}

// 8-bit planar YUV with three planes: what decoders of recorders' video and
// snapshots give.
bool IsPlanarYuv(const AVPixFmtDescriptor* descriptor) {
    return descriptor != nullptr && descriptor->nb_components == 3 && (descriptor->flags & AV_PIX_FMT_FLAG_PLANAR) &&
           !(descriptor->flags & AV_PIX_FMT_FLAG_RGB) && descriptor->comp[0].depth == 8 &&
           descriptor->comp[0].plane == 0 && descriptor->comp[1].plane == 1 && descriptor->comp[2].plane == 2;
}

// The mean of the source pixels that one target pixel covers.
uint8_t AreaMean(const Plane& from, int x0, int x1, int y0, int y1) {
    unsigned sum = 0;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = from.data + static_cast<ptrdiff_t>(y) * from.linesize;
        for (int x = x0; x < x1; ++x) sum += row[x];
    }
    const unsigned count = static_cast<unsigned>((x1 - x0) * (y1 - y0));
    // Adding count / 2 rounds to the nearest value instead of truncating: three samples summing 10
    // give (10 + 1) / 3 = 3, and summing 11 give 12 / 3 = 4.
    return static_cast<uint8_t>((sum + count / 2) / count);
}

void ScalePlane(const Plane& from, const Levels& levels, uint8_t* to, int linesize, int width, int height) {
    for (int y = 0; y < height; ++y) {
        // Target rows map to source rows by floor division. Forcing y1 to at least y0 + 1 lets
        // every target pixel cover at least one source row, even when the plane is enlarged. With
        // source height 720 and target height 180, row 5 covers source rows 20 to 23.
        const int y0 = static_cast<int>(int64_t{y} * from.height / height);
        const int y1 = std::max(y0 + 1, static_cast<int>(int64_t{y + 1} * from.height / height));
        for (int x = 0; x < width; ++x) {
            const int x0 = static_cast<int>(int64_t{x} * from.width / width);
            const int x1 = std::max(x0 + 1, static_cast<int>(int64_t{x + 1} * from.width / width));
            to[static_cast<ptrdiff_t>(y) * linesize + x] = levels[AreaMean(from, x0, x1, y0, y1)];
        }
    }
}

}  // namespace

bool ScalePicture(const AVFrame& source, int width, AVFrame* target) {
    const auto* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source.format));
    if (!IsPlanarYuv(descriptor) || source.width <= 0 || source.height <= 0 || width < 2) return false;
    // The height keeps the aspect ratio, is rounded down to even by & ~1 so that 4:2:0 chroma
    // halves it exactly, and is at least 2. For example, 1280x720 at width 250 gives 140.625,
    // which becomes 140.
    const int height = std::max(2, static_cast<int>(int64_t{source.height} * width / source.width) & ~1);
    target->format = AV_PIX_FMT_YUVJ420P;
    target->width = width;
    target->height = height;
    if (av_frame_get_buffer(target, 0) < 0) return false;
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes of the source are smaller by the descriptor's subsampling shifts.
        // AV_CEIL_RSHIFT rounds odd sizes up, so a luma width of 1921 with shift 1 gives 961
        // chroma columns.
        const int shiftX = plane == 0 ? 0 : descriptor->log2_chroma_w;
        const int shiftY = plane == 0 ? 0 : descriptor->log2_chroma_h;
        const Plane from{source.data[plane], source.linesize[plane], AV_CEIL_RSHIFT(source.width, shiftX),
                         AV_CEIL_RSHIFT(source.height, shiftY)};
        // The target's chroma is always half size in both directions because the target is 4:2:0,
        // whatever the source's subsampling. An odd width is floored.
        const int toWidth = plane == 0 ? width : width / 2;
        const int toHeight = plane == 0 ? height : height / 2;
        Levels levels;
        FillLevels(IsFullRange(source), plane == 0, levels);
        ScalePlane(from, levels, target->data[plane], target->linesize[plane], toWidth, toHeight);
    }
    return true;
}
