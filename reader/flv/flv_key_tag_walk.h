// Finding the next video key frame of an FLV file by walking its tag headers
// alone. Every tag states its size, and is followed by its size again, so a
// walk from a tag that is known to begin a video key frame can go tag by tag
// to the next one, reading the header and the first bytes of each and none
// of the payloads: a forward key-frame step then reads a few kilobytes
// instead of every packet between two key frames.
//
// The walk answers only where it cannot differ from what reading the packets
// would find: every tag on the way is complete (its trailer agrees, as the
// demuxer takes a trailer: reader/flv/flv_tail.h; any stream id), of a
// kind the demuxer reads as it is (audio, video of the same codec, script
// data, an end of sequence that gives no packet), and the key frame found is
// an H.264 or H.265 picture; forward, such tags up to the very end of the
// data tell that there is none. Anything else (an extended video header,
// sound format 9, a sequence header flagged key, an encrypted or unknown tag,
// a tag that the data ends in) ends the walk without an answer, and the
// caller reads the packets instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Reads up to nBytes at nPosition of the file; answers the count read.
using FlvByteReader = std::function<size_t(int64_t nPosition, uint8_t* pBytes, size_t nBytes)>;

// Reads through readAt and keeps the bytes of its last read, giving a read
// that lies within them from memory: a walk starts at the key frame that the
// walk before it found, whose first bytes that walk read last.
class CFlvWalkReader {
public:
    explicit CFlvWalkReader(FlvByteReader readAt) : m_readAt(std::move(readAt)) {}
    size_t Read(int64_t nPosition, uint8_t* pBytes, size_t nBytes);
    // The file read is another one, or the same one anew.
    void Forget();

private:
    FlvByteReader m_readAt;
    std::vector<uint8_t> m_last;
    int64_t m_nLastAt = -1;
};

// Tags walked at most: more than the longest key-frame interval that a
// recorder writes holds (10 s of 60 fps video with audio).
constexpr int kMaxFlvTagsWalked = 4096;

// Where the tags before the first may begin: after the FLV header (9 bytes)
// and the size of the tag before the first (4 bytes, always 0).
constexpr int64_t kFirstFlvTagPosition = 13;

// The file position of the last video key-frame tag before the one at nFrom,
// which must itself be a video key frame, walking back by the sizes that
// follow each tag; -1 when the walk is not sure.
int64_t FindPreviousFlvKeyTag(const FlvByteReader& readAt, int64_t nFrom, int64_t nDataEnd);

// What FindNextFlvKeyTag answers when every tag after the one at nFrom, to
// the end of the data, is one it may pass over and none is a key frame.
constexpr int64_t kNoFlvKeyTag = -2;

// The file position of the first video key-frame tag after the one at nFrom,
// which must itself be a video key frame; kNoFlvKeyTag when there is none,
// -1 when the walk is not sure. nDataEnd: where the file's data ends.
int64_t FindNextFlvKeyTag(const FlvByteReader& readAt, int64_t nFrom, int64_t nDataEnd);
