// zazavo export, checked as a person would: the video tracks are the
// library's Annex B byte for byte (FFmpeg's h264_mp4toannexb takes them back
// out), ffprobe reads one named video and sound track per channel, the
// lengths are those of the range, consecutive recordings are joined, and a
// failure leaves no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temp_dir.h"
#include "zazavo_runner.h"

namespace fs = std::filesystem;

namespace {

// The video of one track of a clip, as Annex B.
std::string VideoTrackAsAnnexB(const std::string& clip, int track, const std::string& out) {
    // The -c copy option takes the chosen video stream out without re-encoding. h264_mp4toannexb
    // rewrites its length-prefixed units with start codes, so the bytes can be compared with what
    // play writes.
    const RunResult run = RunProgram({"ffmpeg", "-v", "error", "-y", "-i", clip, "-map", "0:v:" + std::to_string(track),
                                      "-c", "copy", "-bsf:v", "h264_mp4toannexb", "-f", "h264", out});
    EXPECT_EQ(0, run.status) << run.err;
    return ReadAll(out);
}

// What the library gives of a recording from a time on, as zazavo play writes it.
struct Played {
    // The Annex B bytes that play wrote to its --video file.
    std::string video;
    double audioSeconds = 0;
    // The sum of the key and non-key video frames that play reported.
    int videoFrames = 0;
};

Played PlayFrom(const std::string& recording, const std::string& from, const std::string& out) {
    // --json puts play's figures on standard output, which is then given to Python.
    const RunResult run = RunZazavo({"play", recording, "--from", from, "--video", out, "--json"});
    EXPECT_EQ(0, run.status) << run.err;
    // Python prints the audio seconds and the video frame count on one line, separated by a space,
    // so the two >> reads below take them in order.
    const RunResult figures = RunProgram({"python3", "-c",
                                          "import json,sys; j=json.load(sys.stdin); t=j['frames_by_type']; "
                                          "print(j['audio_seconds'], t['video_key'] + t['video'])"},
                                         run.out);
    std::istringstream read(figures.out);
    // The video member is read from the file only after play has written it.
    Played played{ReadAll(out)};
    read >> played.audioSeconds >> played.videoFrames;
    return played;
}

// ffprobe's lines "codec_type,codec_name,duration,nb_frames,title" of each stream.
std::vector<std::string> Streams(const std::string& clip) {
    // One line per stream. The tests below read index 0 as the codec name, 1 as the codec type, 2
    // as the duration, 3 as the frame count and 4 as the handler name tag.
    const RunResult run = RunProgram({"ffprobe", "-v", "error", "-show_entries",
                                      "stream=codec_type,codec_name,duration,nb_frames:stream_tags=handler_name", "-of",
                                      "csv=p=0", clip});
    EXPECT_EQ(0, run.status) << run.err;
    return Lines(run.out);
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    // getline gives no empty field after a trailing comma, so a stream without a handler name
    // yields four fields and fails the size checks below.
    for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
    return fields;
}

// The tolerance for a video length is one frame.
constexpr double kFrame = 0.04;              // 25 frames a second
// An AAC frame holds 1024 samples, 0.128 s at 8000 Hz, so audio lengths are checked to within
// that.
constexpr double kAacFrame = 1024 / 8000.0;  // the library's PCM is 8000 Hz

class ExportOfSampleDisk : public ::testing::Test {
protected:
    // The day's folder on the sample disk, ending in '/' so that file names can be appended.
    std::string Day(const std::string& date) const { return SampleDisk() + date + "/"; }
    // The temporary folder; work_ / name gives a path inside it.
    TempDir work_;
};

// The group of 08:30 from half a second into its second key frame's second,
// to its end: every channel's track starts at that key frame and holds the
// library's frames to the end.
TEST_F(ExportOfSampleDisk, EachChannelsTrackIsTheLibrarysAnnexBAndSoundOfTheRange) {
    const std::string clip = work_ / "group.mp4";
    // --from falls half a second after the key frame of 08:30:01. The clip starts at that key
    // frame and says so on standard error.
    const RunResult run = RunZazavo({"export", Day("2024-05-17"), "--from", "2024-05-17 08:30:01.500", "--out", clip});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("key frame at 2024-05-17 08:30:01.000, 500 ms before --from")) << run.err;
    const std::vector<std::string> streams = Streams(clip);
    // Four channels of one video and one sound stream each, in channel order with the video first.
    // That order is why stream 2*(channel-1) is the video.
    ASSERT_EQ(8u, streams.size());
    for (int channel = 1; channel <= 4; ++channel) {
        const std::string name = "ch " + std::to_string(channel);
        const std::string recording = Day("2024-05-17") + "02_" + std::to_string(channel) + "_0_0_2024051708300000.flv";
        // Play starts at the key frame's time, not at --from, because each track starts at that
        // key frame.
        const Played played = PlayFrom(recording, "2024-05-17 08:30:01", work_ / (name + ".h264"));
        const std::string back = VideoTrackAsAnnexB(clip, channel - 1, work_ / (name + "-back.h264"));
        EXPECT_FALSE(back.empty()) << name;
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing both byte strings;
        // the message gives their sizes.
        EXPECT_TRUE(back == played.video)
            << name << ": " << back.size() << " bytes back, " << played.video.size() << " from the library";
        const std::vector<std::string> video = Fields(streams[2 * (channel - 1)]);
        const std::vector<std::string> audio = Fields(streams[2 * (channel - 1) + 1]);
        ASSERT_EQ(5u, video.size()) << streams[2 * (channel - 1)];
        ASSERT_EQ(5u, audio.size()) << streams[2 * (channel - 1) + 1];
        EXPECT_EQ("h264", video[0]) << name;
        EXPECT_EQ("video", video[1]) << name;
        EXPECT_EQ(name, video[4]);
        EXPECT_EQ("aac", audio[0]) << name;
        EXPECT_EQ(name, audio[4]);
        EXPECT_EQ(std::to_string(played.videoFrames), video[3]) << name;
        // The frame count must match exactly, and the duration must be within one frame of it: 50
        // frames would be 2.0 s ± 0.04.
        EXPECT_NEAR(played.videoFrames * kFrame, std::stod(video[2]), kFrame) << name;
        EXPECT_NEAR(played.audioSeconds, std::stod(audio[2]), kAacFrame) << name;
    }
    const RunResult created =
        RunProgram({"ffprobe", "-v", "error", "-show_entries", "format_tags=creation_time", "-of", "csv=p=0", clip});
    // The clip's creation time is that of the key frame, 08:30:01.000, not the .500 of --from.
    EXPECT_EQ("2024-05-17T08:30:01.000000Z\n", created.out);
}

TEST_F(ExportOfSampleDisk, TheRangeEndsTheClipWithinAFrame) {
    const struct {
        std::vector<std::string> range;
        double seconds;  // from the key frame at or before --from
    } cases[] = {
        {{"--from", "2024-05-17 08:45:01", "--seconds", "2"}, 2.0},
        {{"--from", "2024-05-17 08:45:00.200", "--to", "2024-05-17 08:45:01.200"}, 1.2},
        {{"--from", "2024-05-17 08:45:02", "--seconds", "0.5"}, 0.5},
    };
    for (const auto& row : cases) {
        // Every row writes the same output file, so each export must replace the one before it.
        std::vector<std::string> arguments = {"export", Day("2024-05-17") + "02_3_0_0_2024051708450000.flv", "--out",
                                              work_ / "range.mp4"};
        arguments.insert(arguments.end(), row.range.begin(), row.range.end());
        const RunResult run = RunZazavo(arguments);
        ASSERT_EQ(0, run.status) << row.range[1] << run.err;
        const std::vector<std::string> streams = Streams(work_ / "range.mp4");
        // One recording gives one channel: a video stream and a sound stream.
        ASSERT_EQ(2u, streams.size()) << row.range[1];
        EXPECT_NEAR(row.seconds, std::stod(Fields(streams[0])[2]), kFrame) << row.range[1];
        EXPECT_NEAR(row.seconds, std::stod(Fields(streams[1])[2]), kAacFrame) << row.range[1];
    }
}

// Two recordings of channel 1 in a row (the second starts where the first
// ends): a range across both takes the end of one and the start of the other.
TEST_F(ExportOfSampleDisk, ARangeAcrossConsecutiveRecordingsJoinsThem) {
    const std::string source = Day("2024-05-17") + "02_1_0_0_2024051708300000.flv";
    // The same recording is copied twice under names 4 seconds apart. The range from 10:00:02 to
    // 10:00:06 then takes 2 s from each.
    const std::string first = work_.MakeFolder("day") + "02_1_0_0_2024051710000000.flv";
    const std::string second = work_ / "day/02_1_0_0_2024051710000400.flv";
    fs::copy_file(source, first);
    fs::copy_file(source, second);
    const std::string clip = work_ / "joined.mp4";
    const RunResult run = RunZazavo(
        {"export", work_ / "day", "--from", "2024-05-17 10:00:02", "--to", "2024-05-17 10:00:06", "--out", clip});
    ASSERT_EQ(0, run.status) << run.err;
    // The export lists on standard output the recordings it used, and both must be named.
    EXPECT_NE(std::string::npos, run.out.find(first)) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(second)) << run.out;
    const std::vector<std::string> streams = Streams(clip);
    ASSERT_EQ(2u, streams.size());
    // The tolerance here is two frames rather than one.
    EXPECT_NEAR(4.0, std::stod(Fields(streams[0])[2]), 2 * kFrame) << streams[0];
    const std::string back = VideoTrackAsAnnexB(clip, 0, work_ / "joined.h264");
    // The expected track is the first recording from 2 s on, followed by the second from its
    // start.
    const std::string end = PlayFrom(first, "2", work_ / "first.h264").video;
    const std::string expected = end + PlayFrom(second, "0", work_ / "second.h264").video;
    // The track must run past the end of the first recording, so some of the second must be in it.
    ASSERT_GT(back.size(), end.size());
    // The range stops before the second recording ends, so the track need only match the start of
    // the expected bytes.
    EXPECT_TRUE(expected.compare(0, back.size(), back) == 0) << "the joined track is not the library's frames";
}

// A clip longer than half a minute tells its progress on standard error; a
// short one says nothing of it.
TEST_F(ExportOfSampleDisk, LongClipsReportTheirProgress) {
    const std::string recording = work_ / "long.flv";
    // Makes a 64 s recording at 5 frames a second with a key frame every 5 frames and no B-frames.
    const RunResult made =
        RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=5:duration=64", "-c:v",
                    "libx264", "-g", "5", "-bf", "0", recording});
    ASSERT_EQ(0, made.status) << made.err;
    const struct {
        std::string recording, seconds, progress;
    } cases[] = {
        {recording, "64", "zazavo export: 30 of 64 s\nzazavo export: 60 of 64 s\n"},
        {recording, "20", ""},
        {Day("2024-05-17") + "02_1_0_0_2024051708300000.flv", "4", ""},
    };
    for (const auto& row : cases) {
        const RunResult run =
            RunZazavo({"export", row.recording, "--from", "0", "--seconds", row.seconds, "--out", work_ / "long.mp4"});
        ASSERT_EQ(0, run.status) << run.err;
        EXPECT_EQ(row.progress, run.err) << row.seconds;
    }
}

TEST_F(ExportOfSampleDisk, AFailureSaysWhyAndLeavesNoFile) {
    // 200000 zero bytes under a recording's name, which the export cannot open.
    const std::string zeros = work_.MakeFileOfSize("damaged/02_1_0_0_2024051708300000.flv", 200000);
    const std::string day = Day("2024-05-17");
    const struct {
        std::vector<std::string> arguments;
        std::string out, message;
    } cases[] = {
        {{day, "--from", "2024-05-17 12:00:00", "--seconds", "2"}, "outside.mp4", "no recording of the folder holds"},
        {{day, "--from", "2024-05-17 08:00:00"}, "before.mp4", "no recording of the folder holds"},
        {{day + "02_1_0_0_2024051708300000.flv", "--from", "2024-05-17 08:31:00"},
         "after.mp4",
         "outside the recording"},
        {{day, "--from", "2024-05-17 08:30:01", "--seconds", "1"}, "missing/folder/clip.mp4", "cannot write"},
        {{zeros, "--from", "0"}, "damaged.mp4", "cannot open"},
        {{day, "--from", "yesterday"}, "words.mp4", "--from takes"},
        {{day, "--from", "2024-05-17 08:30:01", "--to", "2024-05-17 08:30:00"}, "backwards.mp4", "--to takes"},
    };
    for (const auto& row : cases) {
        std::vector<std::string> arguments = {"export"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        // --out is added last, inside the temporary folder.
        arguments.insert(arguments.end(), {"--out", work_ / row.out});
        const RunResult run = RunZazavo(arguments);
        EXPECT_EQ(1, run.status) << row.out;
        EXPECT_NE(std::string::npos, run.err.find(row.message)) << row.out << ": " << run.err;
        EXPECT_FALSE(fs::exists(work_ / row.out)) << row.out;
        // Neither the output nor a file named after it with ".part" appended may be left behind.
        EXPECT_FALSE(fs::exists(work_ / (row.out + ".part"))) << row.out;
    }
}

}  // namespace
