// info and keys: what a player asks of one opened recording.
extern "C" {
#include <libavutil/samplefmt.h>
}

#include <cinttypes>
#include <vector>

#include "zazavo/commands.h"
#include "zazavo/output.h"

namespace {

// Both the video key type and the picture key type count as key frames, so ReadFirstKey stops at
// either.
bool IsKeyFrame(const FrameInfo& frame) {
    return frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY || frame.nFrameType == ZAZAVO_FRAME_PICTURE_KEY;
}

// szCodec may fill its whole array without a terminator, so the length is counted no further than
// the array's size. An empty name shows as "unknown".
std::string CodecName(const VideoParam& video) {
    size_t length = 0;
    while (length < sizeof video.szCodec && video.szCodec[length] != '\0') ++length;
    return length == 0 ? std::string("unknown") : std::string(video.szCodec, length);
}

// The library's sample format number is read as an FFmpeg AVSampleFormat. av_get_sample_fmt_name
// gives null for a value it does not know, which shows as "unknown".
std::string SampleFormatName(uint32_t format) {
    const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
    return name != nullptr ? name : "unknown";
}

// Everything info asks of one open recording. Every member starts zeroed, so a query that does not
// fill its member leaves zeros to be printed.
struct FileFacts {
    OpenFileInfo info{};
    VideoParam video{};
    AudioParam audio{};
    WAVEFORMATEX wave{};
    // The three further values that FEGetWaveFormat writes besides the WAVEFORMATEX.
    uint32_t waveExtra[3] = {0, 0, 0};
    EncryptInfo encrypt{};
    int hasGps = 0;
    int hasWaterMark = 0;
};

// Asks each query once, in a fixed order. The answers of the FEGet calls are not checked, so a
// failed query shows as zeros rather than as an error.
FileFacts AskFacts(const ZazavoApi& api, ZAZAVO_HANDLE handle) {
    FileFacts facts;
    api.FEGetFileInfo(handle, &facts.info);
    api.FEGetVideoParam(handle, &facts.video);
    api.FEGetAudioParam(handle, &facts.audio);
    api.FEGetWaveFormat(handle, &facts.wave, &facts.waveExtra[0], &facts.waveExtra[1], &facts.waveExtra[2]);
    api.FEGetEncryptInfo(handle, &facts.encrypt);
    // HasGPS and HasWaterMark answers are kept as given; the printers treat any nonzero value as
    // yes.
    facts.hasGps = api.HasGPS(handle);
    facts.hasWaterMark = api.HasWaterMark(handle);
    return facts;
}

// The text form: one line per fact, each label padded to 14 columns so the values line up.
void PrintFacts(std::ostream& out, const std::string& path, const FileFacts& facts) {
    const OpenFileInfo& info = facts.info;
    const WAVEFORMATEX& wave = facts.wave;
    // Each formatted line goes through this buffer; snprintf cuts a longer line short instead of
    // overrunning it.
    char line[512];
    out << "file          " << path << "\n";
    // bNameParsed marks a start time taken from the file's name rather than from its frames.
    out << "start         " << FormatSystemTime(info.stStart) << (info.bNameParsed ? "  (from the name)" : "") << "\n";
    out << "duration      " << info.nDuration << " ms\n";
    out << "channel       " << info.nChn << "\n";
    out << "start time    " << FormatFrameTime(info.nStartTime) << "  (" << info.nStartTime << " us)\n";
    out << "end time      " << FormatFrameTime(info.nEndTime) << "  (" << info.nEndTime << " us)\n";
    // %.10g drops trailing zeros: a rate of 25.0 prints "25" and 29.97 prints "29.97".
    std::snprintf(line, sizeof line, "%.10g", info.dFrameRate);
    out << "frame rate    " << line << " fps\n";
    std::snprintf(line, sizeof line, "%s %" PRIu32 "x%" PRIu32 ", %.10g fps", CodecName(facts.video).c_str(),
                  facts.video.nWidth, facts.video.nHeight, facts.video.dFrameRate);
    out << "video         " << line << "\n";
    // The audio line shows the stored rate, channels and format beside the bit depth of the PCM it
    // is delivered as.
    std::snprintf(line, sizeof line,
                  "stored as %" PRIu32 " Hz, %" PRIu32 " channel(s), %s; delivered as %" PRIu32
                  "-bit PCM; extra %" PRIu32,
                  facts.audio.nSampleRate, facts.audio.nChannels, SampleFormatName(facts.audio.nSampleFormat).c_str(),
                  facts.audio.nBitsPerSample, facts.audio.nExtra);
    out << "audio         " << line << "\n";
    std::snprintf(line, sizeof line,
                  "tag %u, %u channel(s), %" PRIu32 " Hz, %" PRIu32
                  " bytes/s, block %u, %u bits, cbSize %u; "
                  "extra %" PRIu32 " %" PRIu32 " %" PRIu32,
                  wave.wFormatTag, wave.nChannels, wave.nSamplesPerSec, wave.nAvgBytesPerSec, wave.nBlockAlign,
                  wave.wBitsPerSample, wave.cbSize, facts.waveExtra[0], facts.waveExtra[1], facts.waveExtra[2]);
    out << "wave format   " << line << "\n";
    out << "GPS           " << (facts.hasGps ? "yes" : "no") << "\n";
    out << "watermark     " << (facts.hasWaterMark ? "yes" : "no") << "\n";
    // Encryption is bit 7 (0x80) of the first byte of the encryption information, the same test
    // the disk survey uses.
    out << "encrypted     " << ((facts.encrypt.data[0] & 0x80) ? "yes" : "no") << "\n";
}

// The JSON form holds the same facts as PrintFacts, grouped in objects named after the queries.
// Frame times appear both formatted and as raw microseconds.
void WriteFacts(JsonWriter& json, const std::string& path, const FileFacts& facts) {
    const OpenFileInfo& info = facts.info;
    json.BeginObject();
    json.Member("command", "info");
    json.Member("path", path);
    json.Key("file_info");
    json.BeginObject();
    WriteSystemTime(json, "start", info.stStart);
    json.Member("duration_ms", info.nDuration);
    json.Member("channel", info.nChn);
    json.Member("name_parsed", info.bNameParsed);
    json.Member("start_time_us", info.nStartTime);
    json.Member("start_time", FormatFrameTime(info.nStartTime));
    json.Member("end_time_us", info.nEndTime);
    json.Member("end_time", FormatFrameTime(info.nEndTime));
    json.Member("frame_rate", info.dFrameRate);
    json.EndObject();
    json.Key("video");
    json.BeginObject();
    json.Member("codec", CodecName(facts.video));
    json.Member("width", facts.video.nWidth);
    json.Member("height", facts.video.nHeight);
    json.Member("frame_rate", facts.video.dFrameRate);
    json.EndObject();
    json.Key("audio");
    json.BeginObject();
    json.Member("bits_per_sample", facts.audio.nBitsPerSample);
    json.Member("sample_format", facts.audio.nSampleFormat);
    json.Member("sample_format_name", SampleFormatName(facts.audio.nSampleFormat));
    json.Member("channels", facts.audio.nChannels);
    json.Member("sample_rate", facts.audio.nSampleRate);
    json.Member("extra", facts.audio.nExtra);
    json.EndObject();
    json.Key("wave_format");
    json.BeginObject();
    json.Member("format_tag", facts.wave.wFormatTag);
    json.Member("channels", facts.wave.nChannels);
    json.Member("samples_per_sec", facts.wave.nSamplesPerSec);
    json.Member("avg_bytes_per_sec", facts.wave.nAvgBytesPerSec);
    json.Member("block_align", facts.wave.nBlockAlign);
    json.Member("bits_per_sample", facts.wave.wBitsPerSample);
    json.Member("cb_size", facts.wave.cbSize);
    json.Key("extra");
    json.BeginArray();
    // The three extra wave values are kept as an array in the order FEGetWaveFormat wrote them.
    for (uint32_t extra : facts.waveExtra) json.Uint(extra);
    json.EndArray();
    json.EndObject();
    json.Member("gps", facts.hasGps != 0);
    json.Member("watermark", facts.hasWaterMark != 0);
    json.Member("encrypted", (facts.encrypt.data[0] & 0x80) != 0);
    json.EndObject();
}

// Key frame times found by stepping, and how the last step answered.
struct KeySteps {
    // Key frame times in the order the steps found them.
    std::vector<uint64_t> times;
    // The nonzero answer that ended the stepping, or 0 when the step limit stopped it first.
    int lastResult = 0;
};

using StepFunction = int (*)(ZAZAVO_HANDLE, FrameInfo*, FrameInfo*);

// Calls step until it answers nonzero or maxSteps times have been collected. Each call moves the
// same reader, so a later stepping starts where this one left off.
KeySteps StepKeys(StepFunction step, ZAZAVO_HANDLE handle, unsigned long long maxSteps) {
    KeySteps steps;
    // A maxSteps of 0 makes no call and leaves lastResult at 0.
    while (steps.times.size() < maxSteps) {
        FrameInfo frame{};
        FrameInfo second{};
        steps.lastResult = step(handle, &frame, &second);
        if (steps.lastResult != 0) break;
        const uint64_t time = frame.nTimeStamp;  // a copy: the packed field may be misaligned
        steps.times.push_back(time);
    }
    return steps;
}

// Reads from the start up to the first key frame; false when there is none.
bool ReadFirstKey(const ZazavoApi& api, ZAZAVO_HANDLE handle, uint64_t* time) {
    // Seeking to the beginning makes the search start at the first frame, wherever the reader was.
    if (api.FESeekBegin(handle) != 0) return false;
    // Ends only at a key frame or at a read that answers nonzero, such as one at the end of the
    // file.
    for (;;) {
        FrameInfo frame{};
        FrameInfo second{};
        if (api.FEReadFrame(handle, &frame, &second) != 0) return false;
        if (IsKeyFrame(frame)) {
            *time = frame.nTimeStamp;
            return true;
        }
    }
}

// Writes an array of objects, each with a formatted time and the same time in microseconds.
void WriteTimes(JsonWriter& json, const char* key, const std::vector<uint64_t>& times) {
    json.Key(key);
    json.BeginArray();
    for (uint64_t time : times) {
        json.BeginObject();
        json.Member("time", FormatFrameTime(time));
        json.Member("time_us", time);
        json.EndObject();
    }
    json.EndArray();
}

}  // namespace

// Checks the path's kind first, so a missing path or a folder gets its own message before the
// library is asked. The file is then opened on channel 0 with zeros for the other arguments.
bool OpenRecording(const Context& context, const std::string& path, ZAZAVO_HANDLE* handle) {
    const PathKind kind = KindOf(path);
    if (kind != PathKind::kFile) {
        Fail(context, (kind == PathKind::kMissing ? "no such file: " : "not a file: ") + path +
                          ": give the path of a recording (.flv), e.g. one that 'zazavo files' lists");
        return false;
    }
    *handle = nullptr;
    // Either a nonzero answer or a null handle counts as a failure to open.
    if (context.api->FEOpenFile(path.c_str(), 0, 0, 0, 0, handle) != 0 || *handle == nullptr) {
        Fail(context, "the library cannot open " + path +
                          " as a recording: check that it is an FLV recording ('zazavo check' tells what the "
                          "library thinks of it)");
        return false;
    }
    return true;
}

// Opens the recording, asks all the facts once and prints them as text or JSON. The Recording
// wrapper closes the handle on every return.
int RunInfo(const Context& context) {
    const std::string& path = context.line.operands[0];
    ZAZAVO_HANDLE handle = nullptr;
    if (!OpenRecording(context, path, &handle)) return 1;
    Recording recording(*context.api, handle);
    const FileFacts facts = AskFacts(*context.api, recording.get());
    if (context.line.json) {
        JsonWriter json(context.out);
        WriteFacts(json, path, facts);
    } else {
        PrintFacts(context.out, path, facts);
    }
    return 0;
}

// Reads up to the first key frame, then steps forward with FEForwardIFrame and afterwards backward
// with FEBackwardIFrame, all on one handle.
int RunKeys(const Context& context) {
    const std::string& path = context.line.operands[0];
    // Caps each direction separately: by default at most 100000 key frames forward and as many
    // backward.
    unsigned long long maxSteps = 100000;
    const auto max = context.line.values.find("max");
    if (max != context.line.values.end() && !ParseCount(max->second, &maxSteps)) {
        return Fail(context, "--max takes a whole number of steps, not '" + max->second + "'");
    }
    ZAZAVO_HANDLE handle = nullptr;
    if (!OpenRecording(context, path, &handle)) return 1;
    Recording recording(*context.api, handle);
    uint64_t firstKey = 0;
    // A recording with no key frame is refused before any stepping.
    if (!ReadFirstKey(*context.api, recording.get(), &firstKey)) {
        return Fail(context, path + " holds no key frame: there is nothing to step through");
    }
    const KeySteps forward = StepKeys(context.api->FEForwardIFrame, recording.get(), maxSteps);
    // Backward stepping starts where the forward stepping left the reader, not at the end of the
    // file, because both use the same handle in turn.
    const KeySteps backward = StepKeys(context.api->FEBackwardIFrame, recording.get(), maxSteps);
    if (context.line.json) {
        JsonWriter json(context.out);
        json.BeginObject();
        json.Member("command", "keys");
        json.Member("path", path);
        json.Member("first_key_time", FormatFrameTime(firstKey));
        json.Member("first_key_time_us", firstKey);
        WriteTimes(json, "forward", forward.times);
        json.Member("forward_result", forward.lastResult);
        WriteTimes(json, "backward", backward.times);
        json.Member("backward_result", backward.lastResult);
        json.EndObject();
        return 0;
    }
    context.out << "first     " << FormatFrameTime(firstKey) << "\n";
    for (uint64_t time : forward.times) context.out << "forward   " << FormatFrameTime(time) << "\n";
    for (uint64_t time : backward.times) context.out << "backward  " << FormatFrameTime(time) << "\n";
    // The summary gives each direction's final answer and its count, so a stop at the --max limit
    // (answer 0) can be told apart from the library ending the stepping.
    context.out << "ForwardIFrame answered " << forward.lastResult << " after " << forward.times.size()
                << " key frames; BackwardIFrame answered " << backward.lastResult << " after " << backward.times.size()
                << " key frames\n";
    return 0;
}
