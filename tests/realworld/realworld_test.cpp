// The library against FFmpeg's own view of recordings, through dzo_compare:
// every file of the folder named by DZO_SAMPLES (real recordings of other
// writers, never copied here), and one small fixture per habit of those
// writers, made at test time by the ffmpeg tool and byte edits.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/info_open_check.h"
#include "common/recordings.h"
#include "common/temp_dir.h"
#include "dzo_compare/ffmpeg_view.h"
#include "realworld/flv_edits.h"

namespace {

// Runs dzo_compare on one file under an overall bound (each library call
// has its own 10 s bound inside); answers its exit status and output.
int Compare(const std::string& path, int seconds, std::string* output, const std::string& reference = "") {
    std::vector<std::string> args = {"timeout",        "-k", "5", std::to_string(seconds), DZO_COMPARE_PROGRAM,
                                     "--step-seconds", "10"};
    if (!reference.empty()) args.insert(args.end(), {"--reference", reference});
    args.push_back(path);
    // Its standard error stays ours: a sanitizer's report of the library
    // lands there.
    const int status = RunCapture(args, output, false);
    if (status == 124 || status == 137)
        *output += "(the whole comparison ran over " + std::to_string(seconds) + " s)\n";
    return status;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.empty() || name[0] == '.') continue;
            const std::string full = folder + "/" + name;
            struct stat st {};
            if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(full);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(RealWorldCorpus, EveryFileAgreesWithFfmpeg) {
    const char* folder = std::getenv("DZO_SAMPLES");
    if (folder == nullptr || *folder == '\0') {
        GTEST_SKIP() << "DZO_SAMPLES is not set: point it at a folder of real recordings "
                        "(.ci/run uses ../shared/realworld/files) to compare each with FFmpeg";
    }
    const std::vector<std::string> files = FilesIn(folder);
    ASSERT_FALSE(files.empty()) << "DZO_SAMPLES names " << folder << ", which holds no file";
    for (const std::string& file : files) {
        std::string output;
        const int status = Compare(file, 300, &output);
        if (status == 0) std::cout << output;
        EXPECT_EQ(status, 0) << file << " differs from FFmpeg's view:\n" << output;
    }
}

// The enhanced FLV recordings (DZO_ENHANCED_SAMPLES, else the folder
// "enhanced" beside DZO_SAMPLES), whose video dzo_compare holds against the
// tags themselves.
TEST(RealWorldCorpus, EveryEnhancedFileAgreesWithItsTags) {
    std::string folder;
    if (const char* named = std::getenv("DZO_ENHANCED_SAMPLES"); named != nullptr && *named != '\0') {
        folder = named;
    } else if (const char* samples = std::getenv("DZO_SAMPLES"); samples != nullptr && *samples != '\0') {
        const std::filesystem::path files = std::filesystem::path(samples).lexically_normal();
        const std::filesystem::path parent =
            files.has_filename() ? files.parent_path() : files.parent_path().parent_path();
        folder = (parent / "enhanced").string();
    }
    if (folder.empty() || !std::filesystem::is_directory(folder)) {
        GTEST_SKIP() << "neither DZO_ENHANCED_SAMPLES nor a folder \"enhanced\" beside DZO_SAMPLES names enhanced "
                        "FLV recordings";
    }
    const std::vector<std::string> files = FilesIn(folder);
    ASSERT_FALSE(files.empty()) << folder << " holds no file";
    for (const std::string& file : files) {
        std::string output;
        const int status = Compare(file, 300, &output);
        if (status == 0) std::cout << output;
        EXPECT_EQ(status, 0) << file << " differs from its tags:\n" << output;
    }
}

// One habit of another writer or one kind of damage, in a small file.
struct Fixture {
    const char* name;
    RecordingOptions options;
    // Edits the made file; answers false when the edit could not be made.
    std::function<bool(const std::string&)> edit;
    // FFmpeg's view comes from the unedited file (the edit adds nothing
    // that FFmpeg should see but costs it a long read).
    bool bReferenceBeforeEdit = false;
    int nSeconds = 300;
    // What makes the file the case it stands for, in FFmpeg's view of the
    // edited file: "" when it holds, else what is missing.
    std::function<std::string(const FfmpegView&, const std::string&)> precondition;
};

RecordingOptions Small(const std::string& format, double seconds, int keyInterval) {
    RecordingOptions o;
    o.format = format;
    o.width = 64;
    o.height = 48;
    o.frameRate = 25;
    o.seconds = seconds;
    o.keyInterval = keyInterval;
    return o;
}

// Video only, every frame a key frame of 320x240: so large that a piece of
// the file's end holds only one or two of them.
RecordingOptions LargeFrames(double seconds, int frameRate) {
    RecordingOptions o = Small("flv", seconds, 1);
    o.width = 320;
    o.height = 240;
    o.frameRate = frameRate;
    o.audioCodec = "";
    return o;
}

RecordingOptions With(RecordingOptions o, const std::function<void(RecordingOptions&)>& change) {
    change(o);
    return o;
}

using Precondition = std::function<std::string(const FfmpegView&, const std::string&)>;

size_t KeyCount(const FfmpegView& view) { return FfmpegKeyTimes(view).size(); }

Precondition KeysAtLeast(size_t count) {
    return [count](const FfmpegView& view, const std::string&) {
        return KeyCount(view) >= count ? "" : "only " + std::to_string(KeyCount(view)) + " key frames";
    };
}

Precondition Holds(bool (*test)(const FfmpegView&), const char* what) {
    return [test, what](const FfmpegView& view, const std::string&) { return test(view) ? "" : std::string(what); };
}

std::vector<Fixture> Fixtures() {
    return {
        // The step back from past the last key frame finds it.
        {"PlainRecordingStepBackFromEnd", Small("flv", 20, 50), nullptr, false, 300, KeysAtLeast(10)},
        // Parking mode: key frames 15 s apart.
        {"KeyFrames15sApart", Small("flv", 60, 375), nullptr, false, 300,
         Holds([](const FfmpegView& v) { return KeyCount(v) == 4 && v.video.size() == 1500; },
               "not 4 key frames in 1500 frames")},
        // Newer recorders: B-frames, so presentation and decode times differ.
        {"BFrames",
         With(Small("flv", 10, 25),
              [](RecordingOptions& o) {
                  o.extraArgs = {"-bf", "2"};
              }),
         nullptr, false, 300, Holds([](const FfmpegView& v) { return v.bReordered; }, "no B-frames")},
        // A last video tag flagged key that the bit-stream filter turns into
        // nothing: no key frame for the steps to stop on.
        {"BrokenLastVideoTag", Small("flv", 6, 50), AppendBrokenVideoTag, false, 300,
         Holds(
             [](const FfmpegView& v) {
                 // FFmpeg's packet is the tag's 6 bytes after the AVC header.
                 return KeyCount(v) == 3 && std::any_of(v.video.begin(), v.video.end(),
                                                        [](const FfmpegPacket& p) { return p.nSize == 6 && !p.bKey; });
             },
             "no broken packet after the key frames")},
        // Power loss in the middle of the last key frame's tag: FFmpeg sees
        // a part of a packet that is no key frame.
        {"CutLastKeyFrameTag", Small("flv", 6, 50), CutInLastKeyFrameTag, false, 300,
         Holds([](const FfmpegView& v) { return KeyCount(v) == 2; }, "the cut did not take the last key frame")},
        // A gateway that flags every video tag key: the demuxer's index then
        // points at frames that are not key frames (FFmpeg's packets still
        // carry the H.264 parser's key flags).
        {"EveryVideoTagFlaggedKey", Small("flv", 10, 50), FlagEveryVideoTagKey, false, 300,
         Holds([](const FfmpegView& v) { return KeyCount(v) == 5 && v.video.size() == 250; },
               "not 5 key frames in 250 frames")},
        // A muxer that flags some key frames' tags as inter frames: FFmpeg's
        // parser still gives them as key frames, and so must the steps.
        {"KeyTagsFlaggedInter", Small("flv", 10, 50), FlagEveryOtherKeyTagInter, false, 300,
         Holds([](const FfmpegView& v) { return KeyCount(v) == 5; }, "not 5 key frames")},
        // Damaged tag headers that name another codec: the demuxer makes a
        // second audio and a second video stream of them, and the
        // recording's own streams stay the ones played.
        {"StrayCodecTags", Small("flv", 10, 50), SwitchCodecOfEarlyTags, false, 300,
         Holds([](const FfmpegView& v) { return v.video.size() == 249; }, "not 249 frames in the first stream")},
        // MPEG-TS has no index: seeks search the stream.
        {"MpegTsWithoutIndex", Small("mpegts", 10, 50), nullptr, false, 300, KeysAtLeast(5)},
        // MP4 whose first packet is audio, also after a seek.
        {"Mp4AudioFirst", With(Small("mp4", 10, 50), [](RecordingOptions& o) { o.audioDelaySeconds = 0; }), nullptr,
         false, 300, Holds([](const FfmpegView& v) { return v.bAudioFirst; }, "the first packet is not audio")},
        // The metadata says 20 s, the file holds 10.
        {"MetadataLongerThanContent", Small("flv", 20, 50), KeepFirstHalf, false, 300,
         Holds(
             [](const FfmpegView& v) { return v.nContainerDuration > 15000000 && v.nLastPts - v.nFirstPts < 12000000; },
             "the metadata does not outlast the packets")},
        // A preallocated file: 2 GB of zeros (sparse) after the last tag. At
        // 2 s the container's duration is too short to be taken as it is,
        // so opening measures the file.
        {"ZerosAfterLastTag", Small("flv", 2, 25),
         [](const std::string& path) { return ExtendWithZeros(path, 2LL << 30); }, true, 400,
         [](const FfmpegView&, const std::string& path) {
             struct stat st {};
             return stat(path.c_str(), &st) == 0 && st.st_size == (2LL << 30) ? "" : "not 2 GB";
         }},
        // An old streaming server: no rate in the metadata, and video times
        // jittered in pairs 1 ms apart, 15 frames a second on the mean.
        {"JitteredTimesWithoutStatedRate", LargeFrames(10, 25),
         [](const std::string& path) { return JitterVideoTimesWithoutStatedRate(path, 133); }, false, 300,
         Holds([](const FfmpegView& v) { return std::abs(FfmpegPacketRate(v) - 15.0) < 0.2; },
               "the packets do not keep 15 fps")},
        // A short clip whose metadata states 12 fps; its 14 frames keep 20.
        {"ClipWithWrongStatedRate", LargeFrames(0.7, 20),
         [](const std::string& path) { return StateFrameRate(path, 12.0); }, false, 300,
         Holds([](const FfmpegView& v) { return v.video.size() == 14; }, "not 14 frames")},
        // A camera cloud's muxer: the metadata states 15 fps while the
        // packets of a recording keep 10; the end's first piece holds too
        // few frames to tell the rate alone.
        {"RecorderWithWrongStatedRate", With(LargeFrames(60, 10), [](RecordingOptions& o) { o.keyInterval = 12; }),
         [](const std::string& path) { return StateFrameRate(path, 15.0); }, false, 300,
         Holds([](const FfmpegView& v) { return std::abs(FfmpegPacketRate(v) - 10.0) < 0.1; },
               "the packets do not keep 10 fps")},
        // A capture that dropped every other frame of 30 fps: the metadata
        // keeps the source's rate.
        {"RecorderDroppedEveryOtherFrame",
         With(LargeFrames(60, 30),
              [](RecordingOptions& o) {
                  o.keyInterval = 12;
                  o.extraArgs = {"-vf", "select=not(mod(n\\,2))", "-fps_mode", "passthrough"};
              }),
         nullptr, false, 300,
         Holds([](const FfmpegView& v) { return std::abs(FfmpegPacketRate(v) - 15.0) < 0.1; },
               "the packets do not keep 15 fps")},
        // A recorder that stamps the time since it booted: 32-bit
        // milliseconds wrap 10 s into the file.
        {"TimesWrapAt32Bits", Small("flv", 20, 25),
         [](const std::string& path) { return WrapTimesAt32Bits(path, 10000); }, false, 300,
         Holds([](const FfmpegView& v) { return v.nFirstPts < 0 && KeyCount(v) == 20; },
               "FFmpeg does not give the first 10 s negative times")},
        // B-frames in containers that seek by time: their index holds the key
        // frames' presentation times, after their decode times.
        {"BFramesMp4",
         With(Small("mp4", 12, 50),
              [](RecordingOptions& o) {
                  o.extraArgs = {"-bf", "3"};
              }),
         nullptr, false, 300,
         Holds([](const FfmpegView& v) { return v.bReordered && KeyCount(v) == 6; }, "no B-frames")},
        {"BFramesMatroska",
         With(Small("matroska", 12, 50),
              [](RecordingOptions& o) {
                  o.extraArgs = {"-bf", "3"};
              }),
         nullptr, false, 300,
         Holds([](const FfmpegView& v) { return v.bReordered && KeyCount(v) == 6; }, "no B-frames")},
        // A decoder with delay: MPEG-2 video with B-frames, decoded to pictures.
        {"Mpeg2DecoderDelay",
         With(Small("mpegts", 4, 12),
              [](RecordingOptions& o) {
                  o.videoCodec = "mpeg2video";
                  o.extraArgs = {"-bf", "2"};
              }),
         nullptr, false, 300,
         Holds([](const FfmpegView& v) { return v.videoCodec == "mpeg2video" && v.nVideoDelay > 0; },
               "the MPEG-2 decoder has no delay")},
    };
}

void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

class RealWorldFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(RealWorldFixture, AgreesWithFfmpeg) {
    const Fixture& fixture = GetParam();
    TempDir dir;
    const std::string extension = fixture.options.format == "mpegts" ? ".ts" : "." + fixture.options.format;
    const std::string path = dir / (std::string(fixture.name) + extension);
    ASSERT_EQ(MakeRecording(path, fixture.options), path) << "ffmpeg could not make the fixture";
    std::string reference;
    if (fixture.bReferenceBeforeEdit) {
        reference = dir / (std::string("reference") + extension);
        std::filesystem::copy_file(path, reference);
    }
    if (fixture.edit) {
        ASSERT_TRUE(fixture.edit(path)) << "the edit of " << path << " failed";
    }
    if (fixture.precondition) {
        // The zeros would cost FFmpeg a 2 GB read; their precondition looks
        // at the file alone.
        const FfmpegView view = ReadFfmpegView(fixture.bReferenceBeforeEdit ? reference : path);
        ASSERT_EQ(fixture.precondition(view, path), "") << "the fixture is not the case it stands for";
    }
    std::string output;
    const int status = Compare(path, fixture.nSeconds, &output, reference);
    if (status == 0) std::cout << output;
    EXPECT_EQ(status, 0) << fixture.name << " differs from FFmpeg's view:\n" << output;
    // The checks and the searches see the fixture as a player does.
    ExpectInfoOpenAsPlayOpen(path);
}

INSTANTIATE_TEST_SUITE_P(Habits, RealWorldFixture, ::testing::ValuesIn(Fixtures()),
                         [](const ::testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

}  // namespace
