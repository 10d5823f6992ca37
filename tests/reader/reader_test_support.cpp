/*
 * Makes the test recordings with ffmpeg through MakeRecording and keeps each one beside the test
 * program, in a folder keyed by a hash of its options and file name. The catalogue functions give
 * each recording a fixed name and option set. ReadToEnd drains a CRecFile frame by frame while
 * checking that the second record passed to ReadFrame is left alone. Other helpers run the ffmpeg
 * tool to decode a first picture or to resample audio, so the tests can compare its output with
 * the reader's, and count the descriptors listed in /proc/self/fd.
 */
#include "reader_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "common/shell_command.h"
#include "reader/rec_file.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The base for the video-only entries: the given video codec and container, with the audio codec
// cleared.
RecordingOptions VideoOnly(const std::string& codec, const std::string& format) {
    RecordingOptions options;
    options.videoCodec = codec;
    options.audioCodec = "";
    options.format = format;
    return options;
}

}  // namespace

// Recordings are kept beside the test program, one folder per set of
// options, so that the many test processes of one run (and later runs) make
// each of them once. A recording is made under a temporary name and renamed,
// so that parallel processes never see half a file.
std::string Recording(const std::string& fileName, const RecordingOptions& options) {
    namespace fs = std::filesystem;
    // The mutex serialises the threads of one process; separate processes are kept apart by the
    // per-process temporary name and the rename.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::error_code error;
    // Hashing the description together with the file name gives one file name made with different
    // options its own folder. The "\n" keeps the two parts from running into each other.
    const size_t key = std::hash<std::string>()(DescribeRecording(options) + "\n" + fileName);
    char folderName[32];
    // %016zx pads to 16 hex digits, so key 0x1a gives "r000000000000001a", well within 32 chars.
    std::snprintf(folderName, sizeof folderName, "r%016zx", key);
    const fs::path folder = fs::path(SelfExecutablePath()).parent_path() / "reader_recordings" / folderName;
    const fs::path path = folder / fileName;
    // On error, file_size with an error_code answers the all-ones value, which is above 0, so the
    // !error test is what keeps a missing file from counting as ready.
    if (fs::file_size(path, error) > 0 && !error) return path.string();
    fs::create_directories(folder, error);
    // The process id keeps two processes that make the same recording from writing into one file.
    const fs::path making = folder / (".making-" + std::to_string(CurrentProcessId()) + "-" + fileName);
    if (MakeRecording(making.string(), options).empty()) return "";
    // On POSIX this rename replaces a file another process finished first, so the path always
    // holds a complete recording.
    fs::rename(making, path, error);
    return error ? "" : path.string();
}

std::string NamedH264Aac() { return Recording(kNamedFile, RecordingOptions()); }

std::string PlainH264Aac() { return Recording("plain.flv", RecordingOptions()); }

std::string H264With(const std::string& audio) {
    RecordingOptions options;
    options.audioCodec = audio;
    if (audio == "pcm_alaw") options.audioSampleRate = 8000;  // FLV stores G.711 at 8 kHz only
    return Recording("h264_" + audio + ".flv", options);
}

std::string VideoOnlyFlv(double seconds) {
    RecordingOptions options = VideoOnly("libx264", "flv");
    options.seconds = seconds;
    // The name carries the duration in whole milliseconds, truncated: 1.5 s gives
    // "video_1500.flv".
    return Recording("video_" + std::to_string(static_cast<int>(seconds * 1000)) + ".flv", options);
}

std::string AudioOnlyFlv() {
    RecordingOptions options;
    options.videoCodec = "";
    return Recording("audio_only.flv", options);
}

std::string Mpeg4Flv() {
    RecordingOptions options = VideoOnly("mpeg4", "flv");
    options.extraArgs = {"-strict", "-1"};
    return Recording("mpeg4.flv", options);
}

std::string Mpeg4Mkv() { return Recording("mpeg4.mkv", VideoOnly("mpeg4", "matroska")); }

std::string H265Mkv() { return Recording("h265.mkv", VideoOnly("libx265", "matroska")); }

std::string H265Ts() { return Recording("h265.ts", VideoOnly("libx265", "mpegts")); }

std::string MjpegMkv(int width, int height, const std::string& pixelFormat) {
    RecordingOptions options = VideoOnly("mjpeg", "matroska");
    options.videoSource = "testsrc";
    options.pixelFormat = pixelFormat;
    options.width = width;
    options.height = height;
    options.seconds = 0.4;
    // MjpegMkv(161, 121, "yuvj422p") gives "mjpeg_161x121yuvj422p.mkv".
    return Recording("mjpeg_" + std::to_string(width) + "x" + std::to_string(height) + pixelFormat + ".mkv", options);
}

std::string Flv1(int width, int height) {
    RecordingOptions options = VideoOnly("flv", "flv");
    options.width = width;
    options.height = height;
    options.seconds = 0.4;
    return Recording("flv1_" + std::to_string(width) + "x" + std::to_string(height) + ".flv", options);
}

std::string SubtitlesMkv() {
    RecordingOptions options = VideoOnly("libx264", "matroska");
    options.subtitleTexts = {"first", "second"};
    return Recording("subtitles.mkv", options);
}

std::string AbsoluteMkv() {
    RecordingOptions options = VideoOnly("libx264", "matroska");
    options.timeOffsetSeconds = 1600000000;
    return Recording("absolute.mkv", options);
}

std::string SteppingFlv() {
    RecordingOptions options;
    options.keyInterval = 2;
    options.seconds = 0.4;
    return Recording("02_4_0_0_2020010112300500.flv", options);
}

std::string SteppingMkv() {
    RecordingOptions options = VideoOnly("libx264", "matroska");
    options.keyInterval = 2;
    options.seconds = 0.4;
    options.timeOffsetSeconds = 1600000000;
    return Recording("stepping.mkv", options);
}

std::string RawH264() {
    RecordingOptions options = VideoOnly("libx264", "h264");
    options.seconds = 1.0;
    return Recording("raw.h264", options);
}

// Every call starts from a zeroed frame and a second record filled with 0xA5. A frame's payload is
// copied into its FrameCopy, so the bytes stay available after later reads.
std::vector<FrameCopy> ReadToEnd(CRecFile& reader, int* pLastResult, size_t maxFrames) {
    std::vector<FrameCopy> frames;
    for (;;) {
        FrameInfo frame{};
        FrameInfo second;
        std::memset(&second, 0xA5, sizeof second);
        FrameInfo marked = second;
        const int result = reader.ReadFrame(&frame, &second);
        EXPECT_EQ(0, std::memcmp(&marked, &second, sizeof second)) << "second record touched";
        if (result != 0) {
            if (pLastResult != nullptr) *pLastResult = result;
            return frames;
        }
        FrameCopy copy{frame, {}};
        if (frame.pData != nullptr) copy.data.assign(frame.pData, frame.pData + frame.nDataLen);
        frames.push_back(std::move(copy));
        // The check fires once maxFrames + 1 frames have come.
        if (frames.size() > maxFrames) {
            ADD_FAILURE() << "reading does not end";
            return frames;
        }
    }
}

// Picture keys count too, since decoded-picture recordings report those types instead of video
// keys.
bool IsKey(const FrameInfo& frame) {
    return frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY || frame.nFrameType == ZAZAVO_FRAME_PICTURE_KEY;
}

bool IsVideo(const FrameInfo& frame) {
    return frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY || frame.nFrameType == ZAZAVO_FRAME_VIDEO ||
           frame.nFrameType == ZAZAVO_FRAME_PICTURE_KEY || frame.nFrameType == ZAZAVO_FRAME_PICTURE;
}

bool HasStartCode(const FrameCopy& frame) {
    const std::vector<uint8_t>& d = frame.data;
    if (d.size() >= 3 && d[0] == 0 && d[1] == 0 && d[2] == 1) return true;
    return d.size() >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1;
}

std::vector<uint8_t> FirstPicture(const std::string& path, const std::string& pixelFormat) {
    // The format and process id in the name keep parallel processes and different formats from
    // writing one file.
    const std::string rawPath = path + "." + pixelFormat + "." + std::to_string(CurrentProcessId()) + ".raw";
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + path +
                                "' -frames:v 1 -f rawvideo -pix_fmt " + pixelFormat + " '" + rawPath + "'";
    std::vector<uint8_t> bytes;
    if (RunShellCommand(command) == 0) {
        std::ifstream in(rawPath, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The file is removed even when ffmpeg failed and nothing was read.
    std::remove(rawPath.c_str());
    return bytes;
}

long long FfmpegPcmSampleCount(const std::string& path) {
    const std::string pcmPath = path + ".8000." + std::to_string(CurrentProcessId()) + ".pcm";
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -i '" + path + "' -map 0:a:0 -ar 8000 -ac 1 -f s16le '" + pcmPath + "'";
    long long samples = -1;
    if (RunShellCommand(command) == 0) {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(pcmPath, error);
        // s16le mono takes 2 bytes a sample: 32000 bytes are 16000 samples, 2 s at 8000 Hz.
        if (!error) samples = static_cast<long long>(bytes / 2);
    }
    std::remove(pcmPath.c_str());
    return samples;
}

size_t CountZeroCrossings(const std::vector<int16_t>& samples) {
    size_t crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        // Zero counts as non-negative, so -1, 0, 1 gives one crossing, not two.
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    }
    return crossings;
}

void QuietFfmpeg() { av_log_set_level(AV_LOG_QUIET); }

namespace {
// FFmpeg's complaints about the damaged inputs would bury the test output.
const bool g_quiet = (QuietFfmpeg(), true);
}  // namespace

// The count includes the descriptor the directory iteration opens, the same in every call, so
// differences between two counts are unaffected.
size_t OpenDescriptors() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}
