// Enhanced FLV tags (the extended RTMP header): H.265, AV1, VP9 and H.264
// video named by a FourCC, and audio of sound format 9 named by a FourCC.
//
// FFmpeg 5.1's FLV demuxer does not know these headers. It reads a video
// tag's packet type as a codec id (2..6 are codecs it knows, one of which
// reads a further byte) and its frame type with the extension bit set, which
// is never a key frame. So the bytes it reads are rewritten first, each one
// in place (RewriteEnhancedFirstByte): a video tag that carries a coded frame
// shows its frame type and a codec id FFmpeg does not know, which makes it
// hand the body on after the first byte, as it does for codec id 12; a video
// tag without a coded frame shows a command frame, which it passes over; an
// audio tag shows sound format 9 with constant flags, so that all of them
// land in one stream. The demuxer then splits the bodies with the original
// first byte (SplitFlvExVideoBody, SplitFlvExAudioBody). Of a multitrack
// tag the first video track and the first audio track are read; the other
// tracks are passed over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader/flv/flv_format.h"

// The codec id FFmpeg is shown for video tags of the extended header, and
// the codec tag their stream arrives with.
constexpr uint32_t FLV_CODECID_EX_VIDEO = 15;
// The sound format of audio tags with the extended header (and its codec tag).
constexpr uint32_t FLV_SOUND_FORMAT_EX = 9;

constexpr uint32_t MakeFourCc(char a, char b, char c, char d) {
    return (uint32_t{static_cast<uint8_t>(a)} << 24) | (uint32_t{static_cast<uint8_t>(b)} << 16) |
           (uint32_t{static_cast<uint8_t>(c)} << 8) | uint32_t{static_cast<uint8_t>(d)};
}

enum class FlvExVideoPacketType : uint8_t {
    SequenceStart = 0,  // payload: the codec's configuration record
    CodedFrames = 1,    // 24-bit composition time offset, then the frame
    SequenceEnd = 2,
    CodedFramesX = 3,  // the frame, composition time offset 0
    Metadata = 4,
    Mpeg2TsSequenceStart = 5,
    Multitrack = 6,
};

enum class FlvExAudioPacketType : uint8_t {
    SequenceStart = 0,  // payload: the codec's configuration
    CodedFrames = 1,
    SequenceEnd = 2,
    MultichannelConfig = 4,
    Multitrack = 5,
};

// A video tag's first byte that opens the extended header.
inline bool IsFlvExVideoByte(uint8_t nFirstByte) { return (nFirstByte & 0x80) != 0; }
// An audio tag's first byte of sound format 9 (reserved before the extension).
inline bool IsFlvExAudioByte(uint8_t nFirstByte) { return (nFirstByte >> 4) == FLV_SOUND_FORMAT_EX; }

// What FFmpeg reads in place of the first body byte of a tag of nTagType
// (the low five bits of the tag's first byte); the byte itself for tags
// that are not enhanced.
uint8_t RewriteEnhancedFirstByte(uint8_t nTagType, uint8_t nFirstByte);

struct FlvExPacket {
    uint8_t nPacketType;         // FlvExVideoPacketType or FlvExAudioPacketType
    bool bKey;                   // video: the frame type says key frame
    uint32_t nFourCc;            // the codec
    int32_t nCompositionOffset;  // milliseconds; presentation = tag time + offset
    const uint8_t* pPayload;     // points into the body that was split
    size_t nPayloadSize;
};

// Checks an avcC record: version 1, a NAL length size of 1, 2 or 4 bytes,
// and parameter sets that lie wholly inside the record, at least one SPS.
// On success *pNalLengthSize receives the length size in bytes.
bool CheckAvcConfigRecord(const uint8_t* pRecord, size_t nSize, int* pNalLengthSize);

// Opus is decoded at 48 kHz whatever rate its header names.
constexpr int kOpusSampleRate = 48000;
// The channel count of an Opus identification header ("OpusHead"); 2 when
// the bytes are no such header.
int OpusHeadChannels(const uint8_t* pHead, size_t nSize);

// The sample rate and channel count an AAC AudioSpecificConfig states (the
// audio object type, the sampling frequency index or the explicit 24-bit
// rate, the channel configuration 1 to 7). False for a record too short, a
// reserved index or a channel configuration of 0 (the channels stated
// elsewhere).
bool ReadAacConfig(const uint8_t* pConfig, size_t nSize, int* pRate, int* pChannels);

// Splits what FFmpeg delivers of an enhanced video tag (the body after its
// first byte), given that first byte as the file holds it. False for a body
// too short for its header or a first byte without the extension bit. Of a
// multitrack tag, the first track's FourCC, packet type and body.
bool SplitFlvExVideoBody(uint8_t nFirstByte, const uint8_t* pBody, size_t nSize, FlvExPacket* pPacket);
// The same for an audio tag of sound format 9.
bool SplitFlvExAudioBody(uint8_t nFirstByte, const uint8_t* pBody, size_t nSize, FlvExPacket* pPacket);
