// Which container a file's first bytes name. A recording may come in a short
// list of containers, the same on every build (the Windows build's FFmpeg
// holds the demuxers of these), so a file opens or is refused alike
// everywhere, and no other demuxer ever looks at a file a host names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

// The first bytes of a file in which its container must be recognised, and
// the bytes looked at first, as FFmpeg's own probe grows its buffer.
constexpr size_t kContainerProbeBytes = 4096;
constexpr size_t kFirstContainerProbeBytes = 2048;

// True when the bytes hold a start code (00 00 01), without which the raw
// video demuxers' probes (H.264, H.265, MPEG-4 part 2, MPEG video) give a
// file nothing but the score of its extension.
bool HoldsStartCode(const uint8_t* pBytes, size_t nBytes);

// False when a look at the bytes, cheaper than the probe, shows that the
// listed demuxer's probe cannot score them above AVPROBE_SCORE_RETRY (cannot
// name them): the raw video demuxers without a start code, MJPEG without its
// content-type header, MPEG-TS without a run of sync bytes. Bytes that are no
// container (noise, pictures, documents named like recordings) then cost one
// search of each kind instead of scans by every raw-format probe.
bool MayNameContainer(const AVInputFormat* pFormat, const uint8_t* pBytes, size_t nBytes);

// The FFmpeg names of the demuxers of those containers.
std::vector<std::string> RecordingContainerNames();

struct ProbedContainer {
    const AVInputFormat* pFormat = nullptr;  // null: not recognised
    int nScore = 0;
};

// An FLV demuxer that is sure of the first bytes (the highest score, which no
// other demuxer gives an FLV header); the probe of every container would name
// the same one.
const AVInputFormat* SureFlvContainer(const uint8_t* pHead, size_t nHead, const char* szPath);

// The container that FFmpeg's probe would name among the listed ones: scored
// as FFmpeg scores a demuxer (its probe of the bytes, its file extensions),
// on the first 2 KB and then on the first 4 KB, a tie naming none. Named only
// with some confidence (above the score at which FFmpeg would read further).
// An ID3 tag at the start (an audio file's) is not passed over as FFmpeg's
// probe passes over it.
ProbedContainer ProbeContainer(const uint8_t* pHead, size_t nHead, const char* szPath);
