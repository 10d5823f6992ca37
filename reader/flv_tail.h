// Finding where the last complete FLV tags of a file begin, from the bytes of
// its end alone. Every FLV tag is followed by its own size (PreviousTagSize),
// so a tag whose header and trailer agree is a boundary the demuxer can be
// sent to by byte position; from there it reads the last packets in order.
// A file cut in the middle of a tag (power loss) still has complete tags
// before the cut.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader/flv_format.h"

// Looks in pTail (nLength bytes of the file that end where its data ends)
// for the last complete tag and walks back from it, tag by tag, as long as
// each one before it is complete too. Answers the offset in pTail of the
// earliest tag of that run, or -1 when the bytes hold no complete tag.
int64_t FindFlvTagRunStart(const uint8_t* pTail, size_t nLength);

// The bytes of an FLV tag header (kFlvTagHeaderSize of them) that begin a tag
// of nTagSize bytes (header and data, as its trailer counts them): audio,
// video or script data, stream id 0, the data size that the trailer implies.
bool IsFlvTagHeaderOfSize(const uint8_t* pHeader, uint32_t nTagSize);
