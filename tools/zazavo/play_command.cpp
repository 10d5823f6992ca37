// play: reads a recording frame by frame as a player does, writes the video
// as an Annex B elementary stream and the PCM as a WAV file, and sums up.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "zazavo/commands.h"
#include "zazavo/output.h"
#include "zazavo/wav_writer.h"

namespace {

// TakeFrame uses nFrameType directly as an index into these counters, so the names must follow the
// numeric order of the frame type constants.
constexpr int kFrameTypes = 6;  // ZAZAVO_FRAME_VIDEO_KEY .. ZAZAVO_FRAME_PICTURE
const char* const kFrameTypeNames[kFrameTypes] = {"video_key", "video", "audio", "other", "picture_key", "picture"};

struct PlayOptions {
    std::string videoPath;
    std::string audioPath;
    std::string from;
    unsigned long long maxFrames = 0;  // 0: to the end
};

struct PlaySummary {
    unsigned long long frames = 0;
    unsigned long long byType[kFrameTypes] = {};
    unsigned long long unknownType = 0;
    uint64_t firstTime = 0;
    uint64_t lastTime = 0;
    uint64_t videoBytes = 0;
    uint64_t audioBytes = 0;
    uint64_t pictureBytes = 0;
    // This stays 0 only when the loop stopped on the --frames count. Any other value ended the
    // loop.
    int lastResult = 0;  // what the last ReadFrame answered
    uint32_t sampleRate = 0;
    uint32_t blockAlign = 0;
};

bool ReadOptions(const Context& context, PlayOptions* options) {
    const auto& values = context.line.values;
    if (values.count("video")) options->videoPath = values.at("video");
    if (values.count("audio")) options->audioPath = values.at("audio");
    if (values.count("from")) options->from = values.at("from");
    // A count of 0 is refused because maxFrames uses 0 internally to mean reading to the end.
    if (values.count("frames") && (!ParseCount(values.at("frames"), &options->maxFrames) || options->maxFrames == 0)) {
        Fail(context, "--frames takes a whole number of frames above 0, not '" + values.at("frames") + "'");
        return false;
    }
    return true;
}

// --from is a calendar time on the recorder's clock or seconds after the
// recording's start.
bool ResolveFrom(const std::string& text, uint64_t startTime, uint64_t* time) {
    // The calendar form is tried first. Otherwise strtod must consume the whole text, so "12s"
    // fails; negative, infinite, NaN or over 1e9 seconds are refused. For example, "90.5" gives
    // startTime + 90,500,000 microseconds.
    if (ParseCalendarTime(text, time)) return true;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e9) {
        return false;
    }
    *time = startTime + static_cast<uint64_t>(std::llround(seconds * 1e6));
    return true;
}

class ProgressBar {
public:
    ProgressBar(bool shown, uint64_t start, uint64_t end) : shown_(shown), start_(start), end_(end) {}
    void Show(uint64_t time, unsigned long long frames) {
        // The bar is redrawn only on every eighth frame to limit terminal writes. Nothing is drawn
        // when the recording has no span from start to end.
        if (!shown_ || frames % 8 != 0 || end_ <= start_) return;
        // Times before the start count as 0 and times past the end as 1. With start 0, end 100 s
        // and time 25 s, done is 0.25, which gives 10 of 40 marks and 25%.
        const double done = time <= start_ ? 0.0 : std::min(1.0, double(time - start_) / double(end_ - start_));
        const int filled = static_cast<int>(done * kWidth);
        // "%.*s" prints the first filled marks of the 40-mark string and "%*s" pads the rest with
        // spaces. The leading \r makes each call overwrite the previous one.
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%  %s", filled, "########################################",
                     kWidth - filled, "", static_cast<int>(done * 100), FormatFrameTime(time).c_str());
        std::fflush(stderr);
    }
    void Clear() {
        // kWidth + 40 spaces cover the bar, the percentage and the time. The final \r leaves the
        // cursor at the start of the line for the next output.
        if (shown_) std::fprintf(stderr, "\r%*s\r", kWidth + 40, "");
    }

private:
    static constexpr int kWidth = 40;
    bool shown_;
    uint64_t start_;
    uint64_t end_;
};

// Adds one frame to the summary and the outputs; false on a write error.
bool TakeFrame(const FrameInfo& frame, std::ofstream* video, WavWriter* audio, PlaySummary* summary,
               std::string* error) {
    ++summary->frames;
    // Types beyond the named six are counted apart, so frames always equals the sum of all
    // counters.
    if (frame.nFrameType < kFrameTypes) {
        ++summary->byType[frame.nFrameType];
    } else {
        ++summary->unknownType;
    }
    // A timestamp of 0 is taken as no time, so firstTime and lastTime are the first and latest
    // nonzero stamps.
    if (frame.nTimeStamp != 0) {
        if (summary->firstTime == 0) summary->firstTime = frame.nTimeStamp;
        summary->lastTime = frame.nTimeStamp;
    }
    // A frame without payload is still counted by type but adds no bytes.
    if (frame.pData == nullptr || frame.nDataLen == 0) return true;
    const bool isVideo = frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY || frame.nFrameType == ZAZAVO_FRAME_VIDEO;
    const bool isPicture = frame.nFrameType == ZAZAVO_FRAME_PICTURE_KEY || frame.nFrameType == ZAZAVO_FRAME_PICTURE;
    // Video bytes are counted whether or not a file was asked for. The payloads are appended one
    // after another as they come.
    if (isVideo) {
        summary->videoBytes += frame.nDataLen;
        if (video != nullptr &&
            !video->write(reinterpret_cast<const char*>(frame.pData), static_cast<std::streamsize>(frame.nDataLen))) {
            *error = "cannot write the video output: the disk may be full";
            return false;
        }
    } else if (isPicture) {
        // Pictures are only counted and never written.
        summary->pictureBytes += frame.nDataLen;
    } else if (frame.nFrameType == ZAZAVO_FRAME_AUDIO) {
        summary->audioBytes += frame.nDataLen;
        // The result of the WAV write is returned as is; WavWriter fills error itself.
        if (audio != nullptr) return audio->Write(frame.pData, frame.nDataLen, error);
    }
    return true;
}

double AudioSeconds(const PlaySummary& summary) {
    if (summary.sampleRate == 0 || summary.blockAlign == 0) return 0.0;
    // Bytes divided by the block size give sample frames, and dividing by the rate gives seconds.
    // For example, 8000 Hz with a block of 2 and 160,000 bytes gives 10 s. An unknown format gives
    // 0 instead of a division by zero.
    return double(summary.audioBytes) / summary.blockAlign / summary.sampleRate;
}

void PrintSummary(std::ostream& out, const PlayOptions& options, const PlaySummary& summary) {
    // n is indexed by frame type number, in the same order as kFrameTypeNames.
    const unsigned long long* n = summary.byType;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%llu: %llu video key, %llu video, %llu audio, %llu other, %llu picture key, %llu picture",
                  summary.frames, n[0], n[1], n[2], n[3], n[4], n[5]);
    out << "frames       " << line << "\n";
    // Key frames are video key frames plus picture key frames.
    out << "key frames   " << n[ZAZAVO_FRAME_VIDEO_KEY] + n[ZAZAVO_FRAME_PICTURE_KEY] << "\n";
    out << "first time   " << FormatFrameTime(summary.firstTime) << "\n";
    out << "last time    " << FormatFrameTime(summary.lastTime) << "\n";
    out << "video        " << summary.videoBytes << " bytes of Annex B"
        << (options.videoPath.empty() ? "" : " -> " + options.videoPath) << "\n";
    std::snprintf(line, sizeof line, "%.3f", AudioSeconds(summary));
    out << "audio        " << summary.audioBytes << " bytes of PCM, " << line << " s"
        << (options.audioPath.empty() ? "" : " -> " + options.audioPath) << "\n";
    if (summary.pictureBytes > 0)
        out << "pictures     " << summary.pictureBytes << " bytes of YUV 4:2:0 (not written)\n";
    out << "ReadFrame answered " << summary.lastResult
        << (summary.lastResult == 0 ? " (stopped at --frames)" : " (end of the recording)") << "\n";
}

void WriteSummary(JsonWriter& json, const std::string& path, const PlayOptions& options, const PlaySummary& summary) {
    json.BeginObject();
    json.Member("command", "play");
    json.Member("path", path);
    json.Member("frames", summary.frames);
    json.Key("frames_by_type");
    json.BeginObject();
    for (int type = 0; type < kFrameTypes; ++type) json.Member(kFrameTypeNames[type], summary.byType[type]);
    json.Member("unknown", summary.unknownType);
    json.EndObject();
    json.Member("key_frames", summary.byType[ZAZAVO_FRAME_VIDEO_KEY] + summary.byType[ZAZAVO_FRAME_PICTURE_KEY]);
    json.Member("first_time", FormatFrameTime(summary.firstTime));
    json.Member("first_time_us", summary.firstTime);
    json.Member("last_time", FormatFrameTime(summary.lastTime));
    json.Member("last_time_us", summary.lastTime);
    json.Member("video_bytes", summary.videoBytes);
    json.Member("audio_bytes", summary.audioBytes);
    json.Member("audio_seconds", AudioSeconds(summary));
    json.Member("picture_bytes", summary.pictureBytes);
    json.Key("video_output");
    // An empty path means that no output was asked for, and it is written as JSON null.
    options.videoPath.empty() ? json.Null() : json.String(options.videoPath);
    json.Key("audio_output");
    options.audioPath.empty() ? json.Null() : json.String(options.audioPath);
    json.Member("last_result", summary.lastResult);
    json.EndObject();
}

// Opens the outputs that were asked for; false with a message on error.
bool OpenOutputs(const Context& context, const PlayOptions& options, const WAVEFORMATEX& format, std::ofstream* video,
                 WavWriter* audio) {
    if (!options.videoPath.empty()) {
        // The file is opened before any frame is read, so a bad path fails early. trunc replaces
        // an existing file.
        video->open(options.videoPath, std::ios::binary | std::ios::trunc);
        if (!*video) {
            Fail(context, "cannot write " + options.videoPath + ": check that its folder exists and is writable");
            return false;
        }
    }
    std::string error;
    // The WAV file is opened with the format read from the recording, so its header describes the
    // PCM that follows.
    if (!options.audioPath.empty() && !audio->Open(options.audioPath, format, &error)) {
        Fail(context, error);
        return false;
    }
    return true;
}

}  // namespace

// Runs in this order: options, opening the recording, file info and wave format, optional seek,
// opening outputs, the read loop, finishing the files, then the summary. operands[0] is the
// recording's path.
int RunPlay(const Context& context) {
    const std::string& path = context.line.operands[0];
    PlayOptions options;
    if (!ReadOptions(context, &options)) return 1;
    ZAZAVO_HANDLE handle = nullptr;
    if (!OpenRecording(context, path, &handle)) return 1;
    Recording recording(*context.api, handle);
    const ZazavoApi& api = *context.api;

    OpenFileInfo info{};
    api.FEGetFileInfo(recording.get(), &info);
    WAVEFORMATEX format{};
    uint32_t extra[3] = {};
    api.FEGetWaveFormat(recording.get(), &format, &extra[0], &extra[1], &extra[2]);
    if (!options.from.empty()) {
        uint64_t time = 0;
        if (!ResolveFrom(options.from, info.nStartTime, &time)) {
            return Fail(context, "--from takes YYYY-MM-DD HH:MM:SS[.mmm] or seconds after the start, not '" +
                                     options.from + "'");
        }
        // A nonzero answer from FESeekIFrame is taken as a failed seek. The message gives the
        // recording's span so that the user can choose a time inside it.
        if (api.FESeekIFrame(recording.get(), time) != 0) {
            return Fail(context, "cannot seek to " + FormatFrameTime(time) + ": the recording runs from " +
                                     FormatFrameTime(info.nStartTime) + " to " + FormatFrameTime(info.nEndTime) +
                                     "; give a time within it");
        }
    }
    std::ofstream video;
    WavWriter audio;
    if (!OpenOutputs(context, options, format, &video, &audio)) return 1;

    PlaySummary summary;
    // The rate and block size are kept for AudioSeconds.
    summary.sampleRate = format.nSamplesPerSec;
    summary.blockAlign = format.nBlockAlign;
    // The bar is shown only for lines meant for a person, and only when standard error is a
    // terminal, so redirected logs get no \r lines.
    ProgressBar progress(!context.line.json && isatty(STDERR_FILENO), info.nStartTime, info.nEndTime);
    std::string error;
    while (options.maxFrames == 0 || summary.frames < options.maxFrames) {
        FrameInfo frame{};
        FrameInfo second{};
        // Only the first FrameInfo is summarized.
        summary.lastResult = api.FEReadFrame(recording.get(), &frame, &second);
        if (summary.lastResult != 0) break;
        // Null pointers for outputs that were not asked for make TakeFrame only count.
        if (!TakeFrame(frame, options.videoPath.empty() ? nullptr : &video,
                       options.audioPath.empty() ? nullptr : &audio, &summary, &error)) {
            // The bar is cleared first so that the error message starts on a clean line.
            progress.Clear();
            return Fail(context, error);
        }
        progress.Show(frame.nTimeStamp, summary.frames);
    }
    progress.Clear();
    if (!options.audioPath.empty() && !audio.Finish(&error)) return Fail(context, error);
    if (!options.videoPath.empty()) {
        // close flushes the buffered bytes, so checking the stream after it also catches write
        // errors that appear only on flush.
        video.close();
        if (!video) return Fail(context, "cannot finish " + options.videoPath + ": the disk may be full");
    }
    if (context.line.json) {
        JsonWriter json(context.out);
        WriteSummary(json, path, options, summary);
    } else {
        PrintSummary(context.out, options, summary);
    }
    return 0;
}
