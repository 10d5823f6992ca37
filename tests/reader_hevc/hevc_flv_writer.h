// Test recordings with H.265 in FLV as recorders write it (video codec id
// 12), which no FFmpeg muxer produces: libx265 and AAC are encoded by the
// ffmpeg tool into MP4, and this writer moves the samples into FLV tags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/flv_tags.h"

struct HevcFlvSource {
    std::vector<FlvTag> tags;             // the tags in file order (script data not included)
    std::vector<uint32_t> keyFrameTimes;  // presentation times (ms) of the encoded key frames
    uint32_t nVideoFrames = 0;
    int nWidth = 0;
    int nHeight = 0;
    double dFrameRate = 0;
    uint32_t nDurationMs = 0;
};

// Encodes nSeconds of a test pattern (320x240 unless given, 25 fps, a key
// frame every nKeyInterval frames, two B-frames) and a tone (AAC, 8000 Hz mono) with fixed
// settings, so the result is the same on every run. scratchFolder ends in '/'.
bool EncodeHevcSource(const std::string& scratchFolder, int nSeconds, HevcFlvSource* pSource, int nWidth = 320,
                      int nHeight = 240, int nKeyInterval = 25);

// A 3-second source encoded once per test program, in a folder that lives
// as long as the program. Fails the calling test when encoding failed.
const HevcFlvSource& SharedHevcSource();

// Presentation times (tag time + composition offset, ms) of the coded-units
// tags, in file order.
std::vector<uint32_t> PresentationTimes(const HevcFlvSource& source);

// The tags as a sequence header, one coded-units tag per frame and an end
// of sequence, with the audio tags interleaved by time.
// The whole file: header, onMetaData, then the tags. The metadata names the
// video codec by its id (enhanced FLV writers put the FourCC's value there).
std::vector<uint8_t> SerializeFlv(const HevcFlvSource& source, double dVideoCodecId = 12);

// Writes bytes to path; false on failure.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs the ffmpeg tool with the given arguments (quiet, overwriting); true
// when it exits with 0.
bool RunFfmpeg(const std::string& arguments);

// MPEG-4 part 2 with AAC in FLV, muxed by the ffmpeg tool (non-strict):
// nSeconds of the test pattern, 25 fps, a key frame every second. The VOL
// header stays in the stream: the FLV muxer would otherwise write a sequence
// header that it cannot fill and length-prefix the frames.
bool MakeMpeg4Flv(const std::string& path, int nSeconds);

// Indexes of the video tags in source.tags.
std::vector<size_t> VideoTagIndexes(const HevcFlvSource& source);
