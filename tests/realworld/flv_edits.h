// Small byte edits of FLV files that the ffmpeg tool cannot be told to
// write: the damage and the habits of other writers, made from a clean file.
#pragma once

#include <string>

// Marks every video tag as a key frame in its tag header (frame-type nibble
// 1), as some gateways do; the H.264 inside stays as it was.
bool FlagEveryVideoTagKey(const std::string& path);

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
