// Recordings and helpers shared by the reader tests. Each recording is made
// once per test process, on first use, in one temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/recordings.h"
#include "duruzuruz_ova.h"

class CRecFile;

// Start of the named recordings below, 2020-01-01 12:30:05 taken as UTC, in
// microseconds since 1970.
constexpr uint64_t kNamedStartUs = 1577881805000000ULL;
constexpr const char* kNamedFile = "02_1_0_0_2020010112300500.flv";

// Makes the recording under fileName in the shared folder (once) and answers
// its path; "" when ffmpeg failed.
std::string Recording(const std::string& fileName, const RecordingOptions& options);

// The catalogue. Unless said otherwise: 160x120 at 25 fps, a key frame every
// 12 frames, 2 s, mono audio starting 0.1 s after the video.
std::string NamedH264Aac();                      // kNamedFile, H.264 + AAC in FLV
std::string PlainH264Aac();                      // the same under a name outside the grammar
std::string H264With(const std::string& audio);  // H.264 + the given audio encoder in FLV
std::string VideoOnlyFlv(double seconds);        // H.264 in FLV, no audio
std::string AudioOnlyFlv();                      // AAC in FLV, no video
std::string Mpeg4Flv();                          // MPEG-4 part 2 in FLV (non-strict muxing)
std::string Mpeg4Mkv();                          // MPEG-4 part 2 in Matroska
std::string H265Mkv();                           // H.265 in Matroska
std::string H265Ts();                            // H.265 in MPEG-TS
// MJPEG in Matroska (decoded pictures), 0.4 s, from testsrc so that odd
// sizes stay; pixelFormat yuvj420p, yuvj422p or yuvj444p.
std::string MjpegMkv(int width, int height, const std::string& pixelFormat = "yuvj420p");
std::string Flv1(int width, int height);  // FLV1 ("flv" encoder) in FLV (decoded pictures)
std::string SubtitlesMkv();               // H.264 + SubRip lines "first", "second" in Matroska
std::string AbsoluteMkv();                // H.264 in Matroska, times from 1600000000 s
std::string RawH264();                    // Annex B H.264 without any time stamps
// Short recordings for key-frame steps, 0.4 s with a key frame every 2
// frames: each step probes 200 microseconds at a time, and the sanitizer
// build makes every probe slow.
std::string SteppingFlv();  // "02_4_0_0_2020010112300500.flv", H.264 + AAC
std::string SteppingMkv();  // H.264 in Matroska, times from 1600000000 s

// One frame as read, with a copy of its payload.
struct FrameCopy {
    FrameInfo info;
    std::vector<uint8_t> data;
};

// Reads until ReadFrame fails, each time into a cleared record with a marked
// second record; fails the test when the second record was touched or more
// than maxFrames frames came. *pLastResult gets the failing result.
std::vector<FrameCopy> ReadToEnd(CRecFile& reader, int* pLastResult = nullptr, size_t maxFrames = 100000);

// File descriptors the process has open: a reader that leaks one shows here.
size_t OpenDescriptors();

bool IsKey(const FrameInfo& frame);
bool IsVideo(const FrameInfo& frame);
// True when the payload starts with 00 00 01 or 00 00 00 01.
bool HasStartCode(const FrameCopy& frame);

// The first picture of the recording as ffmpeg decodes it, in the given
// planar pixel format (rawvideo); empty when ffmpeg failed.
std::vector<uint8_t> FirstPicture(const std::string& path, const std::string& pixelFormat);

// Counts sign changes of 16-bit PCM: about twice the tone's frequency per
// second of sound.
size_t CountZeroCrossings(const std::vector<int16_t>& samples);

// Quiets FFmpeg's own log for the whole test program.
void QuietFfmpeg();

// Samples of `ffmpeg -i path -map 0:a:0 -ar 8000 -ac 1 -f s16le`: what the
// ffmpeg tool resamples the first audio stream to; -1 when it failed.
long long FfmpegPcmSampleCount(const std::string& path);
