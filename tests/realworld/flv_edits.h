// Small byte edits of FLV files that the ffmpeg tool cannot be told to
// write: the damage and the habits of other writers, made from a clean file.
#pragma once

#include <cstdint>
#include <string>

// Marks every video tag as a key frame in its tag header (frame-type nibble
// 1), as some gateways do; the H.264 inside stays as it was.
bool FlagEveryVideoTagKey(const std::string& path);
// Flags every other key-frame picture tag (the second, the fourth, ...) as
// an inter frame; the pictures stay key frames.
bool FlagEveryOtherKeyTagInter(const std::string& path);

// Makes one early audio tag name ADPCM and one early video tag Sorenson
// H.263, as a damaged tag header does: the demuxer makes a stream of each.
bool SwitchCodecOfEarlyTags(const std::string& path);

// Appends a video tag flagged key whose one NAL unit claims more bytes than
// the tag holds, so that the bit-stream filter yields no payload for it.
bool AppendBrokenVideoTag(const std::string& path);

// Cuts the file in the middle of its last H.264 key-frame tag, as a power
// loss does.
bool CutInLastKeyFrameTag(const std::string& path);

// Keeps the first half of the file (its metadata still gives the full
// duration).
bool KeepFirstHalf(const std::string& path);

// Extends the file with zeros to size bytes, sparsely (a preallocated
// recorder file).
bool ExtendWithZeros(const std::string& path, long long size);

// Writes rate as the metadata's "framerate" (the rate the writer states).
bool StateFrameRate(const std::string& path, double rate);

// Renames the metadata's "framerate" so that the file states no rate, and
// stamps the video tags in pairs 1 ms apart, a pair every periodMs: the
// jittered times of a streaming server, at 2000 / periodMs frames a second.
bool JitterVideoTimesWithoutStatedRate(const std::string& path, uint32_t periodMs);

// Stamps every audio and video tag msBeforeWrap earlier modulo 2^32 ms, as a
// recorder that stamps the time since it booted does 49.7 days after boot:
// the times wrap msBeforeWrap into the file.
bool WrapTimesAt32Bits(const std::string& path, uint32_t msBeforeWrap);
