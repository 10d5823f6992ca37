// The picture size that an H.264 sequence parameter set states, read from an
// AVC configuration record (the body of an FLV AVC sequence header) without
// a decoder: what FFmpeg's parser of the stream's headers reports.
#pragma once

#include <cstddef>
#include <cstdint>

struct AvcPictureSize {
    int nWidth = 0;
    int nHeight = 0;
};

// The size that the record's first sequence parameter set states after its
// cropping; false for a record or a parameter set that does not hold up, or
// one whose picture format the parser would not know.
bool ReadAvcPictureSize(const uint8_t* pRecord, size_t nLength, AvcPictureSize* pSize);
