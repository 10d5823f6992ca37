// Finding, from the FLV tags themselves, the sequence header that a video
// packet follows. FFmpeg 5.1's FLV demuxer reads an AVC sequence header that
// comes after the first as new extradata and hands it on with the next video
// packet it reads, wherever that is: a seek between the two gives it to a
// packet elsewhere in the file. And a seek that lands on a key frame passes
// over the headers before it. The tags before a packet tell which header it
// follows: each tag is followed by its size, so they are walked back one by
// one, reading their headers and no payload but the record found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "reader/flv/flv_key_tag_walk.h"

// Tags other than video that may lie between a sequence header and the
// picture after it (the audio of the moment, script data).
constexpr int kMaxTagsBeforeSequenceHeader = 16;

// The sequence headers of a video stream: those of an FLV codec id (7 H.264,
// 12 H.265), or enhanced sequence starts of a FourCC (when not 0).
struct FlvHeaderKind {
    int nCodec = 0;
    uint32_t nFourCc = 0;
};

// True when the nearest video tag before the tag at nPacketTag is a sequence
// header of the kind whose configuration record is the given bytes, with
// only audio and script tags between, each complete (its trailer agrees).
bool FlvSequenceHeaderBefore(const FlvByteReader& readAt, int64_t nPacketTag, const FlvHeaderKind& kind,
                             const uint8_t* pRecord, size_t nSize);

enum class FlvHeaderWalk {
    Found,    // the nearest header before the packet
    Reached,  // a tag that bKnown names, with no header between it and the packet
    Unsure,   // a tag that does not hold up, the start of the file, or too many tags
};

// Walks back from the tag at nPacketTag over at most nMaxTags complete tags
// to the nearest sequence header of the kind, whose record (at most
// nMaxRecord bytes) it gives, or to a tag at a position for which bKnown
// answers true. *pReached gets the position of the last tag it looked at:
// the header or the known tag, else the earliest it passed over (nPacketTag
// when none).
FlvHeaderWalk WalkBackToSequenceHeader(const FlvByteReader& readAt, int64_t nPacketTag, const FlvHeaderKind& kind,
                                       int nMaxTags, size_t nMaxRecord, const std::function<bool(int64_t)>& bKnown,
                                       int64_t* pReached, std::vector<uint8_t>* pRecord);
