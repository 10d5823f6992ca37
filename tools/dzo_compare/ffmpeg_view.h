// FFmpeg's own view of a recording: what its demuxer says of the packets,
// what the ffmpeg tool writes as Annex B and as 8000 Hz PCM, and how many
// pictures its decoder gives. The comparison holds the library against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FfmpegPacket {
    int64_t nTime = 0;  // presentation time (decode time when absent), microseconds
    bool bKey = false;
    int nSize = 0;
};

struct FfmpegView {
    std::string error;  // non-empty when the file could not be opened at all
    bool bHasVideo = false;
    bool bHasAudio = false;
    std::string videoCodec;           // FFmpeg's codec name; "none" when it has no decoder id
    std::vector<FfmpegPacket> video;  // the first video stream's packets, in presentation order
    // Earliest and latest audio or video packet times, microseconds, by
    // presentation and by decode time (they differ by the B-frame delay).
    int64_t nFirstPts = 0, nLastPts = 0;
    int64_t nFirstDts = 0, nLastDts = 0;
    int64_t nLastEnd = 0;  // the latest presentation time plus the packet's duration
    bool bHasPackets = false;
    bool bReordered = false;          // some video packet's presentation time differs from its decode time
    bool bAudioFirst = false;         // the first audio or video packet read is audio
    int64_t nContainerDuration = -1;  // what the container says, microseconds; -1 when it says nothing
    int nVideoDelay = 0;              // frames the video decoder holds back (has_b_frames after probing)
};

// Reads every packet of the file with libavformat.
FfmpegView ReadFfmpegView(const std::string& path);

// Key frames as FFmpeg flags them: video packets with the key flag and a
// payload, presentation times in microseconds, ascending.
std::vector<int64_t> FfmpegKeyTimes(const FfmpegView& view);

// Video packet rate: (count - 1) / (last - first) over presentation times;
// 0 when fewer than two packets or no span.
double FfmpegPacketRate(const FfmpegView& view);

// `ffmpeg -v error -i path -map 0:v:0 -c:v copy -copyinkf -bsf:v BSF -f FORMAT -`
// for codecs that the library passes on as a bit stream. Answers false (and
// sets error) when the tool fails.
bool FfmpegVideoBytes(const std::string& path, const std::string& codec, std::string* bytes, std::string* error);

// Pictures that libavcodec decodes from the first video stream, the
// decoder drained at the end; -1 when no decoder opens.
long long FfmpegPictureCount(const std::string& path);

// Samples of `ffmpeg -v error -i path -map 0:a:0 -ar 8000 -ac 1 -f s16le -`.
bool FfmpegPcmSamples(const std::string& path, long long* samples, std::string* error);

// Runs a program (found on PATH) and captures its standard output;
// answers its exit status, or -1 when it could not be started. Its standard
// error goes nowhere when quietErrors, else where ours goes.
int RunCapture(const std::vector<std::string>& args, std::string* out, bool quietErrors = true);
