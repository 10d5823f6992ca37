// A recording's information read from its FLV tags alone, without a demuxer:
// the header, the onMetaData script tag, the sequence headers and the first
// packets from one read of the file's head, the last complete tags from one
// read of its tail. It answers what the information opening through FFmpeg's
// FLV demuxer answers, and only where it is sure to: any file whose tags it
// cannot follow as the demuxer would (another container or codec, the
// extended header, damaged or cut tags, a tail of zeros, a rate that needs
// the stream analysis, times near the 32-bit wrap) is left to that opening.
#pragma once

#include <cstdint>

#include "duruzuruz_ova.h"
#include "reader/input/read_once_source.h"

enum class FlvTagInfoAnswer { Answered, NotSure };

// Bytes read from the head (the script tag, the sequence headers and the
// first packets up to the end of a first key frame of D1 at 3 Mbit/s) and
// from the tail (the second piece of the end that the duration reader looks
// at: a clip's rate or a large picture may take more than the first). Tags
// needed beyond them are read in pieces of kPieceBytes, up to
// kMostFlvInfoBytes. A file of at most both is read as its first
// kFlvInfoSmallHeadBytes and the rest.
constexpr int64_t kFlvInfoHeadBytes = 65536;
constexpr int64_t kFlvInfoTailBytes = 65536;
constexpr int64_t kFlvInfoSmallHeadBytes = 4096;
constexpr int64_t kMostFlvInfoBytes = int64_t{2} << 20;

// Reads the recording in *pSource, named szFileName, and fills *pInfo as the
// information opening would when it answers; writes nothing otherwise. A
// file that does not begin as FLV costs one read of its head.
FlvTagInfoAnswer ReadFlvInfoFromTags(CReadOnceSource* pSource, const char* szFileName, int nChn, OpenFileInfo* pInfo);
