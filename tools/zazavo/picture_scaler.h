// Shrinks a decoded picture for the report: an area average per plane, so
// that a thumbnail keeps the look of the whole picture (no swscale needed).
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

// Fills target (allocated here) with source scaled to width pixels across,
// the height in proportion and even, as full-range YUV 4:2:0 for JPEG.
// False when source is not 8-bit planar YUV or has no size.
bool ScalePicture(const AVFrame& source, int width, AVFrame* target);
