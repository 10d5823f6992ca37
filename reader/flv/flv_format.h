// The FLV container's fixed layout, as every part of the reader that reads
// FLV bytes itself (the tail scanner, the tag walk, the tag patcher, the
// information from the tags) knows it.
#pragma once

#include <cstddef>
#include <cstdint>

// The file header, and where the first tag begins after the size of the
// tag before it (0).
constexpr size_t kFlvHeaderSize = 9;
constexpr size_t kFlvFirstTag = kFlvHeaderSize + 4;
// A tag: type, data size, time (24 bits and 8 more), stream id; its data;
// its trailer, the size of tag and data.
constexpr size_t kFlvTagHeaderSize = 11;
constexpr size_t kFlvTrailerSize = 4;
constexpr uint8_t kFlvTagAudio = 8;
constexpr uint8_t kFlvTagVideo = 9;
constexpr uint8_t kFlvTagScript = 18;
// The video tag's first byte: the extended header's flag, the frame type in
// the high half and the codec id in the low half.
constexpr uint8_t kFlvVideoExtendedBit = 0x80;
constexpr int kFlvFrameKey = 1;
constexpr int kFlvFrameGeneratedKey = 4;
constexpr int kFlvFrameCommand = 5;
constexpr int kFlvCodecH264 = 7;
constexpr int kFlvCodecH265 = 12;
// An AVC or HEVC tag's data up to its payload: the first byte, the packet
// type and the composition time.
constexpr uint32_t kFlvVideoPrefixSize = 5;
// The audio tag's first byte: the sound format in the high half.
constexpr int kFlvSoundAac = 10;
