// What an FLV file's metadata (its onMetaData script tag, near the start)
// states, read from the bytes of the file's head alone.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the head holds the metadata key "framerate" with a number: the
// writer stated the rate, which the demuxer takes as the stream's. Without
// it the rate is FFmpeg's estimate from the first packets.
bool FlvHeadStatesFrameRate(const unsigned char* pHead, size_t nLength);

// What the onMetaData script tag states of the keys that FFmpeg's FLV
// demuxer takes from it: the duration and the frame rate, numbers (or
// booleans) of the top level. The last of a key stated wins, as there.
struct FlvStatedMetadata {
    bool bDuration = false;
    double dDuration = 0.0;  // seconds
    bool bFrameRate = false;
    double dFrameRate = 0.0;
    // Keys that make the demuxer do more than note a value: a key-frame
    // index, a data stream.
    bool bIndexOrStream = false;
};

// Reads the body of a script tag (nLength bytes) that must be "onMetaData"
// with an object or mixed array of well-formed AMF values that ends inside
// the body. False for anything else, or anything the demuxer would read in
// part only (an unknown type, a key or string of 1,024 bytes or more, a
// nesting deeper than it follows): only a whole reading gives the values
// the demuxer takes.
bool ReadFlvOnMetaData(const unsigned char* pBody, size_t nLength, FlvStatedMetadata* pMetadata);

// The duration in microseconds that the file's first tag, an onMetaData
// script tag lying wholly in the head, states: what FFmpeg's demuxer holds
// once it has read that tag. 0 when the head shows none (or 0): the demuxer
// then takes the last tag's time, or what a later script tag states.
int64_t FlvHeadStatedDurationUs(const unsigned char* pHead, size_t nLength);
