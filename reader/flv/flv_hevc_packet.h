// H.265 in FLV: recorders write it with video codec id 12, an extension that
// the FLV format never defined and that FFmpeg 5.1's demuxer does not know.
// The demuxer hands such a tag's body, after its frame-type byte, on as it
// is: one byte of packet type, a signed 24-bit big-endian composition time
// offset in milliseconds, then the payload. These functions take that body
// apart without trusting a single length in it.
#pragma once

#include <cstddef>
#include <cstdint>

// The FLV video codec id of H.265 and the FFmpeg codec tag it arrives with.
constexpr uint32_t FLV_CODECID_HEVC = 12;

enum class FlvHevcPacketType : uint8_t {
    SequenceHeader = 0,  // payload: the HEVC decoder configuration record (hvcC)
    CodedUnits = 1,      // payload: length-prefixed NAL units of one access unit
    EndOfSequence = 2,   // payload: nothing that is used
};

struct FlvHevcPacket {
    FlvHevcPacketType type;
    int32_t nCompositionOffset;  // milliseconds; presentation = tag time + offset
    const uint8_t* pPayload;     // points into the body that was split
    size_t nPayloadSize;
};

// Splits a tag body into type, offset and payload. False for a body shorter
// than its 4-byte header or with an unknown packet type.
bool SplitFlvHevcPacket(const uint8_t* pBody, size_t nSize, FlvHevcPacket* pPacket);

// Checks an hvcC record: the 23-byte fixed part, a NAL length size of 1, 2
// or 4 bytes, and arrays whose NAL units lie wholly inside the record, carry
// the NAL type of their array and include at least one VPS, SPS and PPS.
// On success *pNalLengthSize receives the length size in bytes.
bool CheckHevcConfigRecord(const uint8_t* pRecord, size_t nSize, int* pNalLengthSize);

// Checks that the payload of a coded-units packet is a whole sequence of at
// least one NAL unit, each behind a big-endian length of nNalLengthSize
// bytes, each at least 2 bytes long (a NAL header) and none running past
// the end.
bool CheckLengthPrefixedUnits(const uint8_t* pUnits, size_t nSize, int nNalLengthSize);
