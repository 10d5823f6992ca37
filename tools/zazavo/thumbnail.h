// Small JPEG pictures for the report: a recording's key frame or a
// recorder's snapshot, decoded with FFmpeg, scaled and encoded again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Thumbnail {
    std::vector<uint8_t> jpeg;
    int width = 0;
    int height = 0;
};

// The picture of one coded frame (the library's Annex B key frame) of the
// codec named as the video parameters name it ("h264", "h265", "mpeg4").
bool ThumbnailOfFrame(const std::string& codec, const uint8_t* data, size_t size, int width, Thumbnail* thumbnail,
                      std::string* error);

// The picture of a JPEG file.
bool ThumbnailOfJpegFile(const std::string& path, int width, Thumbnail* thumbnail, std::string* error);
