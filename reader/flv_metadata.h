// What an FLV file's metadata (its onMetaData script tag, near the start)
// states, read from the bytes of the file's head alone.
#pragma once

#include <cstddef>

// True when the head holds the metadata key "framerate" with a number: the
// writer stated the rate, which the demuxer takes as the stream's. Without
// it the rate is FFmpeg's estimate from the first packets.
bool FlvHeadStatesFrameRate(const unsigned char* pHead, size_t nLength);
