// Finding where the last complete FLV tags of a file begin, from the bytes of
// its end alone. Every FLV tag is followed by its own size (PreviousTagSize),
// so a tag whose header and trailer agree is a boundary the demuxer can be
// sent to by byte position; from there it reads the last packets in order.
// A file cut in the middle of a tag (power loss) still has complete tags
// before the cut.
//
// Header and trailer agree as FFmpeg 5.1's FLV demuxer takes them: it reads
// the type from the low five bits of the first byte, passes over the stream
// id whatever it holds, and reads on without resynchronising when the
// trailer is the data size plus 11 (the tag's size), plus 10, or the data
// size itself. Writers that fill the stream id or count the trailer one of
// those other ways are read as usual, and so are their tails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "reader/flv/flv_format.h"

// Looks in pTail (nLength bytes of the file that end where its data ends)
// for the last complete tag and walks back from it, tag by tag, as long as
// each one before it is complete too. A complete tag that lies in the data of
// another (tags of an RTMP aggregate message stored as a tag's data) is
// passed over for the tag that holds it. Answers the offset in pTail of the
// earliest tag of that run, or -1 when the bytes hold no complete tag.
int64_t FindFlvTagRunStart(const uint8_t* pTail, size_t nLength);

// The bytes of an FLV tag header (kFlvTagHeaderSize of them) that begin a tag
// of nTagSize bytes (header and data): audio, video or script data, the data
// size nTagSize implies.
bool IsFlvTagHeaderOfSize(const uint8_t* pHeader, uint32_t nTagSize);

// Whether a tag of nDataSize bytes of data followed by the trailer nTrailer
// is read by the demuxer as it is.
bool IsFlvTrailerOf(uint32_t nTrailer, uint32_t nDataSize);

// The sizes (header and data) that a tag followed by the trailer nTrailer may
// have as IsFlvTrailerOf accepts them, the trailer's own meaning first: the
// tag then begins that many bytes before its trailer. Answers how many of
// *pSizes were filled (0 to 3).
using FlvTagSizes = std::array<uint32_t, 3>;
int FlvTagSizesOfTrailer(uint32_t nTrailer, FlvTagSizes* pSizes);
