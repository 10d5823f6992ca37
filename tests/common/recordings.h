// Test recordings made at test time by Debian's ffmpeg tool from its
// synthetic sources (a test picture and a sine tone), with fixed options so
// that the same options always give the same file.
#pragma once

#include <string>
#include <vector>

struct RecordingOptions {
    std::string format = "flv";          // muxer (-f): flv, matroska, mpegts, h264, ...
    std::string videoCodec = "libx264";  // empty: no video stream
    std::string audioCodec = "aac";      // empty: no audio stream
    // testsrc2 rounds sizes down to even numbers; testsrc keeps odd sizes.
    std::string videoSource = "testsrc2";
    // Pixel format given to the encoder (-pix_fmt); empty: the encoder's choice.
    std::string pixelFormat;
    int width = 160;
    int height = 120;
    int frameRate = 25;
    int keyInterval = 12;  // frames from one key frame to the next, exactly (H.264, H.265)
    double seconds = 2.0;
    int audioSampleRate = 22050;  // what every audio encoder here accepts
    int audioChannels = 1;
    // The audio starts this late, so that the encoders' priming never moves
    // the first video time away from 0.
    double audioDelaySeconds = 0.1;
    // The video starts this late (to put audio first, with audioDelaySeconds 0
    // and an encoder without priming such as pcm_alaw).
    double videoDelaySeconds = 0.0;
    // Adds a SubRip subtitle track with the lines of subtitleTexts, one a
    // second from 0 (Matroska).
    std::vector<std::string> subtitleTexts;
    // Added to every time stamp, in seconds (-output_ts_offset); 0 for none.
    double timeOffsetSeconds = 0.0;
    // Further output options, placed just before the output path.
    std::vector<std::string> extraArgs;
};

// A text that differs whenever two options would give different files: the
// ffmpeg arguments without the output path. Callers use it to keep made
// recordings for reuse.
std::string DescribeRecording(const RecordingOptions& options);

// Writes the recording to path and answers path, or "" when ffmpeg failed
// (its messages are printed to stderr).
std::string MakeRecording(const std::string& path, const RecordingOptions& options);

// The same recording in the recorders' usual form: H.264 and AAC in FLV.
inline std::string MakeRecording(const std::string& path) { return MakeRecording(path, RecordingOptions()); }
