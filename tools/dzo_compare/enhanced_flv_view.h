// The reference for video in enhanced FLV tags (the extended RTMP header),
// which FFmpeg 5.1 cannot read: it is made from the tags themselves. The
// coded frames give the packets (tag time plus composition offset, the key
// flag of the frame type); the Annex B of hvc1 and avc1 is what FFmpeg's
// own filter makes of the frames with the sequence start's record, and
// av01 and vp09 count the pictures FFmpeg's decoder gives for the frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dzo_compare/ffmpeg_view.h"

struct EnhancedFlvVideo {
    std::string codec;  // FFmpeg's codec name: "hevc", "h264", "av1", "vp9"
    std::vector<uint8_t> config;
    std::vector<std::vector<uint8_t>> frames;  // payloads in file order
    std::vector<FfmpegPacket> packets;         // the same frames, in file order
    std::vector<int64_t> decodeTimes;          // their tag times, microseconds
    std::vector<int64_t> audioTimes;           // tag times of the audio frames, microseconds
    bool bAudioFirst = false;                  // an audio frame comes before the first video frame
};

// Reads the enhanced video tags of an FLV file; false when it has none of a
// FourCC named above (the file is then held against FFmpeg's view).
bool ReadEnhancedFlvVideo(const std::string& path, EnhancedFlvVideo* pVideo);

// Puts the tags' video, and the times of all frames, in place of FFmpeg's
// view of them.
void UseEnhancedFlvVideo(const EnhancedFlvVideo& video, FfmpegView* pView);

// The Annex B of hvc1 and avc1 frames (false for other codecs).
bool EnhancedFlvAnnexB(const EnhancedFlvVideo& video, std::string* bytes, std::string* error);

// Pictures decoded from the frames, the decoder drained; -1 when none opens.
long long EnhancedFlvPictureCount(const EnhancedFlvVideo& video);
