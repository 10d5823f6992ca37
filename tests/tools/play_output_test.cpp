// info, play and keys on one sample recording; what play writes is read
// back with Debian's ffprobe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "common/temp_dir.h"
#include "zazavo_runner.h"

namespace {

// Channel 3 of 2024-05-17 08:30:00: 4 s of H.264 at 25 frames/s with a key
// frame every second, and AAC audio.
std::string Recording() { return SampleDisk() + "2024-05-17/02_3_0_0_2024051708300000.flv"; }

// The "key=value" lines ffprobe prints for the entries asked for.
std::map<std::string, std::string> Probe(const std::vector<std::string>& options, const std::string& file) {
    std::vector<std::string> command = {"ffprobe", "-v", "error"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back("-of");
    command.push_back("default=noprint_wrappers=1");
    command.push_back(file);
    const RunResult probe = RunProgram(command);
    EXPECT_EQ(0, probe.status) << "ffprobe (Debian package ffmpeg) failed: " << probe.err;
    std::map<std::string, std::string> values;
    for (const std::string& line : Lines(probe.out)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// The value printed after a label at the start of a line of the summary.
std::string Field(const std::string& output, const std::string& label) {
    for (const std::string& line : Lines(output)) {
        if (line.rfind(label, 0) == 0) {
            const size_t value = line.find_first_not_of(' ', label.size());
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return "(no line " + label + ")";
}

TEST(PlayOutput, WritesAnnexBVideoAndAWaveFileThatFfprobeReads) {
    TempDir out;
    const RunResult play = RunZazavo({"play", Recording(), "--video", out / "v.h264", "--audio", out / "a.wav"});
    ASSERT_EQ(0, play.status) << play.err;
    EXPECT_EQ("", play.err) << "no progress bar when standard error is not a terminal";

    auto video =
        Probe({"-f", "h264", "-count_frames", "-show_entries", "stream=codec_name,width,height,nb_read_frames"},
              out / "v.h264");
    EXPECT_EQ("h264", video["codec_name"]);
    EXPECT_EQ("352", video["width"]);
    EXPECT_EQ("288", video["height"]);
    EXPECT_EQ("100", video["nb_read_frames"]);

    auto audio =
        Probe({"-show_entries", "stream=codec_name,sample_rate,channels,bits_per_sample,duration"}, out / "a.wav");
    EXPECT_EQ("pcm_s16le", audio["codec_name"]);
    EXPECT_EQ("8000", audio["sample_rate"]);
    EXPECT_EQ("1", audio["channels"]);
    EXPECT_EQ("16", audio["bits_per_sample"]);
    // 4 s of sound; the AAC decoder's priming adds up to a frame (64 ms).
    EXPECT_NEAR(4.0, std::atof(audio["duration"].c_str()), 0.15);

    EXPECT_EQ("4", Field(play.out, "key frames"));
    EXPECT_EQ("2024-05-17 08:30:00.000", Field(play.out, "first time"));
    EXPECT_EQ("2024-05-17 08:30:03.960", Field(play.out, "last time"));
    EXPECT_EQ("ReadFrame answered 1 (end of the recording)", Lines(play.out).back());
}

TEST(PlayOutput, SummaryCountsFramesByType) {
    const RunResult play = RunZazavo({"play", Recording()});
    ASSERT_EQ(0, play.status) << play.err;
    const std::string frames = Field(play.out, "frames");
    EXPECT_NE(std::string::npos, frames.find(": 4 video key, 96 video, ")) << frames;
    EXPECT_NE(std::string::npos, frames.find(" audio, 0 other, 0 picture key, 0 picture")) << frames;
}

TEST(PlayOutput, StopsAfterTheFramesAskedFor) {
    const RunResult play = RunZazavo({"play", Recording(), "--frames", "10"});
    ASSERT_EQ(0, play.status) << play.err;
    EXPECT_EQ("10", Field(play.out, "frames").substr(0, 2));
    EXPECT_EQ("ReadFrame answered 0 (stopped at --frames)", Lines(play.out).back());
}

TEST(PlayOutput, StartsAtTheKeyFrameOfTheTimeAskedFor) {
    for (const std::string from : {"2", "2024-05-17 08:30:02"}) {
        const RunResult play = RunZazavo({"play", Recording(), "--from", from});
        ASSERT_EQ(0, play.status) << from << ": " << play.err;
        EXPECT_EQ("2024-05-17 08:30:02.000", Field(play.out, "first time")) << from;
        EXPECT_EQ("2", Field(play.out, "key frames")) << from;
    }
}

TEST(InfoOutput, ReportsTheRecordingAsThePlayerSeesIt) {
    const RunResult info = RunZazavo({"info", Recording()});
    ASSERT_EQ(0, info.status) << info.err;
    EXPECT_EQ("2024-05-17 08:30:00  (from the name)", Field(info.out, "start "));
    EXPECT_EQ("3", Field(info.out, "channel"));
    EXPECT_EQ("2024-05-17 08:30:00.000  (1715934600000000 us)", Field(info.out, "start time"));
    EXPECT_EQ("h264 352x288, 25 fps", Field(info.out, "video"));
    EXPECT_EQ("stored as 16000 Hz, 1 channel(s), fltp; delivered as 16-bit PCM; extra 4000", Field(info.out, "audio"));
    EXPECT_EQ("tag 1, 1 channel(s), 8000 Hz, 16000 bytes/s, block 2, 16 bits, cbSize 0; extra 1280 22 1",
              Field(info.out, "wave format"));
    EXPECT_EQ("no", Field(info.out, "encrypted"));
}

// Stepping back moves 200 us per pass, so it costs in proportion to the
// time it crosses; a short recording with a key frame every 0.2 s keeps the
// walk through every key frame quick. Made with Debian's ffmpeg tool.
std::string ShortRecording(const TempDir& folder) {
    const std::string path = folder / "02_5_0_0_2024051708300000.flv";
    const RunResult made =
        RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x48:r=25:d=0.6", "-c:v", "libx264",
                    "-g", "5", "-bf", "0", "-x264-params", "scenecut=0", "-threads", "1", "-bitexact", path});
    EXPECT_EQ(0, made.status) << made.err;
    return path;
}

// A forward step that finds no later key frame leaves the position at the
// last key frame, so the backward steps start with the one before it.
TEST(KeysOutput, StepsForwardThenBackThroughEveryKeyFrame) {
    TempDir folder;
    const RunResult keys = RunZazavo({"keys", ShortRecording(folder)});
    ASSERT_EQ(0, keys.status) << keys.err;
    EXPECT_EQ(
        "first     2024-05-17 08:30:00.000\n"
        "forward   2024-05-17 08:30:00.200\n"
        "forward   2024-05-17 08:30:00.400\n"
        "backward  2024-05-17 08:30:00.200\n"
        "backward  2024-05-17 08:30:00.000\n"
        "ForwardIFrame answered 1 after 2 key frames; BackwardIFrame answered 1 after 2 key frames\n",
        keys.out);
}

TEST(KeysOutput, StopsAfterTheStepsAskedForAndWritesJson) {
    TempDir folder;
    const RunResult keys = RunZazavo({"keys", ShortRecording(folder), "--max", "1", "--json"});
    ASSERT_EQ(0, keys.status) << keys.err;
    const RunResult parsed = RunProgram(
        {"python3", "-c",
         "import json,sys; d=json.load(sys.stdin); print(d['first_key_time'], [k['time'] for k in d['forward']], "
         "d['forward_result'], [k['time_us'] for k in d['backward']], d['backward_result'])"},
        keys.out);
    EXPECT_EQ("2024-05-17 08:30:00.000 ['2024-05-17 08:30:00.200'] 0 [1715934600000000] 0\n", parsed.out)
        << parsed.err << keys.out;
}

}  // namespace
