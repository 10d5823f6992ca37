/*
 * Builds an ffmpeg command line from RecordingOptions and runs it through the shell to write a
 * synthetic test recording. Arguments turns the options into an argument list: lavfi test-picture
 * and sine inputs, an optional SubRip file input, stream maps, then encoder and muxer settings.
 * Join quotes each argument for a POSIX shell. MakeRecording writes the subtitle file first when
 * there are subtitle lines, sends ffmpeg's stderr to a log beside the output, and removes both
 * side files after the run. DescribeRecording builds the same list with empty paths, so the text
 * depends on the options alone.
 */
#include "common/recordings.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/shell_command.h"

namespace {

// Wraps text in single quotes for the POSIX shell. Each embedded quote becomes '\'' (close the
// quote, an escaped quote, reopen it), so it's turns into 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string Number(double value) {
    char text[64];
    // Six fixed decimals give the same text for the same value, which keeps DescribeRecording
    // stable; 2.0 becomes 2.000000.
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

std::string SrtTime(int seconds) {
    char text[32];
    // Hours stay 00 and only minutes and seconds are derived: 75 gives 00:01:15,000.
    std::snprintf(text, sizeof text, "00:%02d:%02d,000", seconds / 60, seconds % 60);
    return text;
}

bool WriteSubtitles(const std::string& path, const std::vector<std::string>& texts) {
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < texts.size(); ++i) {
        const int second = static_cast<int>(i);
        // Cue numbers start at 1, and cue i starts at second i, so the third line (i = 2) is cue 3
        // at 00:00:02.
        out << i + 1 << "\n" << SrtTime(second) << " --> " << SrtTime(second) << ",500\n" << texts[i] << "\n\n";
    }
    // False when the file could not be opened or a write failed; MakeRecording then answers ""
    // without running ffmpeg.
    return static_cast<bool>(out);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Input order decides the indices used in -map: video, if any, is input 0, audio comes next, and
// subtitles come last, so with no video the audio is 0:a. The maps are output options, so they are
// collected and placed after all inputs.
std::vector<std::string> Arguments(const std::string& path, const std::string& srtPath, const RecordingOptions& o) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    const std::string seconds = Number(o.seconds);
    int inputs = 0;
    std::vector<std::string> maps;
    if (!o.videoCodec.empty()) {
        std::ostringstream source;
        // With the defaults this gives testsrc2=size=160x120:rate=25:duration=2.000000.
        source << o.videoSource << "=size=" << o.width << "x" << o.height << ":rate=" << o.frameRate
               << ":duration=" << seconds;
        // -itsoffset applies to the next -i, so the delay is inserted just ahead of that input.
        if (o.videoDelaySeconds > 0) args.insert(args.end(), {"-itsoffset", Number(o.videoDelaySeconds)});
        args.insert(args.end(), {"-f", "lavfi", "-i", source.str()});
        maps.insert(maps.end(), {"-map", std::to_string(inputs++) + ":v"});
    }
    if (!o.audioCodec.empty()) {
        std::ostringstream source;
        source << "sine=frequency=440:sample_rate=" << o.audioSampleRate << ":duration=" << seconds;
        if (o.audioDelaySeconds > 0) args.insert(args.end(), {"-itsoffset", Number(o.audioDelaySeconds)});
        args.insert(args.end(), {"-f", "lavfi", "-i", source.str()});
        maps.insert(maps.end(), {"-map", std::to_string(inputs++) + ":a"});
    }
    if (!o.subtitleTexts.empty()) {
        args.insert(args.end(), {"-i", srtPath});
        maps.insert(maps.end(), {"-map", std::to_string(inputs++) + ":s"});
    }
    args.insert(args.end(), maps.begin(), maps.end());
    if (!o.videoCodec.empty()) {
        // -g sets the key frame distance. With scene-cut detection off (-sc_threshold 0 for
        // libx264, scenecut=0 for libx265), key frames come exactly every keyInterval frames.
        args.insert(args.end(), {"-c:v", o.videoCodec, "-g", std::to_string(o.keyInterval), "-threads", "1"});
        if (o.videoCodec == "libx264") args.insert(args.end(), {"-preset", "ultrafast", "-sc_threshold", "0"});
        // An empty pixelFormat becomes yuv420p for libx264 only; other encoders keep their own
        // choice.
        const std::string pixelFormat = o.pixelFormat.empty() && o.videoCodec == "libx264" ? "yuv420p" : o.pixelFormat;
        if (!pixelFormat.empty()) args.insert(args.end(), {"-pix_fmt", pixelFormat});
        if (o.videoCodec == "libx265") {
            args.insert(args.end(), {"-preset", "ultrafast", "-x265-params",
                                     "log-level=none:pools=none:frame-threads=1:scenecut=0:keyint=" +
                                         std::to_string(o.keyInterval)});
        }
    }
    if (!o.audioCodec.empty()) {
        args.insert(args.end(), {"-c:a", o.audioCodec, "-ac", std::to_string(o.audioChannels)});
    }
    if (!o.subtitleTexts.empty()) args.insert(args.end(), {"-c:s", "srt"});
    if (o.timeOffsetSeconds != 0.0) args.insert(args.end(), {"-output_ts_offset", Number(o.timeOffsetSeconds)});
    // The bitexact flags stop the muxer and encoders from writing version text into the file, so
    // equal options give equal bytes.
    args.insert(args.end(), {"-fflags", "+bitexact", "-flags", "+bitexact"});
    args.insert(args.end(), o.extraArgs.begin(), o.extraArgs.end());
    // extraArgs sit right before -f and the output path, so they act as output options.
    args.insert(args.end(), {"-f", o.format, path});
    return args;
}

std::string Join(const std::vector<std::string>& args) {
    std::string command;
    for (const std::string& arg : args) command += Quote(arg) + " ";
    return command;
}

}  // namespace

std::string DescribeRecording(const RecordingOptions& options) {
    // The subtitle lines are appended because the arguments name only the .srt file, not its
    // content.
    std::string text = Join(Arguments("", "", options));
    for (const std::string& line : options.subtitleTexts) text += "\n" + line;
    return text;
}

std::string MakeRecording(const std::string& path, const RecordingOptions& o) {
    const std::string srtPath = path + ".srt";
    // The .srt file must exist before ffmpeg reads it.
    if (!o.subtitleTexts.empty() && !WriteSubtitles(srtPath, o.subtitleTexts)) return "";
    std::string command = Join(Arguments(path, srtPath, o));
    const std::string logPath = path + ".log";
    // Join ends every argument with a space, so the redirect can be appended directly.
    command += "2>" + Quote(logPath);
    const int status = RunShellCommand(command);
    // The log is read before it is removed so it can be printed on failure. The side files are
    // removed whether ffmpeg succeeded or not.
    const std::string log = ReadAll(logPath);
    std::remove(logPath.c_str());
    if (!o.subtitleTexts.empty()) std::remove(srtPath.c_str());
    if (status != 0) {
        std::cerr << "ffmpeg failed (" << status << "): " << command << "\n" << log << std::endl;
        return "";
    }
    return path;
}
