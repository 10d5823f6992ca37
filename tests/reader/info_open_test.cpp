// The information-only opening: the same answers as the opening for play on
// every kind of recording the tests make, a small read, and failures found
// from the first bytes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/info_open_check.h"
#include "common/temp_dir.h"
#include "reader/file_flv.h"
#include "reader_test_support.h"

namespace {

struct Kind {
    const char* name;
    std::function<std::string()> make;
};

std::string AtFrameRate(int fps, bool audio) {
    RecordingOptions options;
    if (!audio) options.audioCodec = "";
    options.frameRate = fps;
    options.seconds = 1.0;
    return Recording("info_fps" + std::to_string(fps) + (audio ? "_aac" : "") + ".flv", options);
}

// Audio first, video from 0.5 s on: the first packets hold no video yet.
std::string VideoLate() {
    RecordingOptions options;
    options.audioCodec = "pcm_alaw";
    options.audioSampleRate = 8000;
    options.audioDelaySeconds = 0.0;
    options.videoDelaySeconds = 0.5;
    return Recording("info_video_late.flv", options);
}

// B-frames: presentation and decode times differ.
std::string WithBFrames() {
    RecordingOptions options;
    options.seconds = 3.0;
    options.keyInterval = 25;
    options.extraArgs = {"-bf", "2"};
    return Recording("info_bframes.flv", options);
}

// Times from 1600000000 s, so the file's own times are absolute.
std::string AbsoluteFlv() {
    RecordingOptions options;
    options.timeOffsetSeconds = 1600000000.0;
    return Recording("info_absolute.flv", options);
}

std::vector<Kind> Kinds() {
    return {
        {"NamedH264Aac", NamedH264Aac},
        {"PlainH264Aac", PlainH264Aac},
        {"H264Alaw", [] { return H264With("pcm_alaw"); }},
        {"VideoOnly", [] { return VideoOnlyFlv(2.0); }},
        {"AudioOnly", AudioOnlyFlv},
        {"Mpeg4Flv", Mpeg4Flv},
        {"Mpeg4Mkv", Mpeg4Mkv},
        {"H265Mkv", H265Mkv},
        {"H265Ts", H265Ts},
        {"MjpegMkv", [] { return MjpegMkv(33, 17); }},
        {"Flv1", [] { return Flv1(64, 48); }},
        {"SubtitlesMkv", SubtitlesMkv},
        {"AbsoluteMkv", AbsoluteMkv},
        {"AbsoluteFlv", AbsoluteFlv},
        {"RawH264", RawH264},
        {"SteppingFlv", SteppingFlv},
        {"SteppingMkv", SteppingMkv},
        {"Fps10", [] { return AtFrameRate(10, false); }},
        {"Fps50Aac", [] { return AtFrameRate(50, true); }},
        {"Fps60", [] { return AtFrameRate(60, false); }},
        {"Fps60Aac", [] { return AtFrameRate(60, true); }},
        {"VideoLate", VideoLate},
        {"BFrames", WithBFrames},
    };
}

TEST(InfoOpen, EveryKindOfRecordingAnswersAsTheOpeningForPlay) {
    QuietFfmpeg();
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string path = kind.make();
        ASSERT_FALSE(path.empty()) << "ffmpeg could not make " << kind.name;
        ExpectInfoOpenAsPlayOpen(path);
    }
}

// Recordings cut short, damaged and extended with zeros give the same answers
// too, whatever those are.
TEST(InfoOpen, DamagedRecordingsAnswerAsTheOpeningForPlay) {
    QuietFfmpeg();
    std::ifstream in(NamedH264Aac(), std::ios::binary);
    const std::string recording((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(recording.size(), 10000u);
    TempDir folder;
    for (size_t length : {size_t{13}, size_t{1000}, size_t{4096}, recording.size() / 2, recording.size() - 7}) {
        ExpectInfoOpenAsPlayOpen(
            folder.WriteFile("cut_" + std::to_string(length) + ".flv", recording.substr(0, length)));
    }
    std::string damaged = recording;
    for (size_t at = 300; at + 16 < damaged.size(); at += 1500) damaged.replace(at, 16, 16, '\xFF');
    ExpectInfoOpenAsPlayOpen(folder.WriteFile("damaged.flv", damaged));
    ExpectInfoOpenAsPlayOpen(folder.WriteFile("zeros_after.flv", recording + std::string(300000, '\0')));
}

// Recordings of the size that recorders write: the information costs their
// header, their first packets and a piece of their end, whether or not they
// hold audio. The FLV header's flags say which streams to wait for; a
// video-only FLV that waited for audio would be analysed in full, reading
// about forty times as much. An FLV's first 64 KB are read again for the
// rate its head keeps: the library's information opening holds them in
// memory (the information from the tags reads them once), this opening of a
// name reads them through the demuxer a second time.
TEST(InfoOpen, ReadsLittleOfARecording) {
    QuietFfmpeg();
    struct Case {
        const char* name;
        const char* format;
        const char* audio;
        uint64_t nMaxBytes;
    };
    const Case cases[] = {
        {"info_704x576.flv", "flv", "aac", 131072},
        {"info_704x576_video.flv", "flv", "", 131072},
        // Its index at the end, then the first packets (70 KB here).
        {"info_704x576_video.mp4", "mp4", "", 98304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOptions options;
        options.format = c.format;
        options.audioCodec = c.audio;
        options.width = 704;
        options.height = 576;
        options.seconds = 6.0;
        options.keyInterval = 50;
        options.audioSampleRate = 44100;
        options.audioChannels = 2;
        const std::string path = Recording(c.name, options);
        ASSERT_FALSE(path.empty());
        CFileFLV info{CFileFLV::InfoOnly{}};
        ASSERT_EQ(0, info.OpenForInfo(path.c_str(), 1));
        EXPECT_LE(info.BytesRead(), c.nMaxBytes);
        EXPECT_GT(info.m_fileInfo.nDuration, 5900);
        ExpectInfoOpenAsPlayOpen(path);
    }
}

// What is not a recording is refused after its first bytes: neither opening
// lets a demuxer scan it.
TEST(InfoOpen, NotARecordingIsRefusedFromItsFirstBytes) {
    QuietFfmpeg();
    TempDir folder;
    std::mt19937 random(7);
    std::string noise(1 << 20, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::ifstream in(NamedH264Aac(), std::ios::binary);
    std::string damagedSignature((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    damagedSignature[0] = 'G';
    const std::vector<std::string> paths = {
        folder.WriteFile("noise.flv", noise),
        folder.WriteFile("text.flv", std::string(200000, 't')),
        folder.WriteFile("jpeg_like.flv", "\xFF\xD8\xFF\xE0" + noise.substr(0, 100000)),
        folder.WriteFile("damaged_signature.flv", damagedSignature),
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        CFileFLV info{CFileFLV::InfoOnly{}};
        EXPECT_EQ(1, info.OpenForInfo(path.c_str(), 0));
        // The last 4 KB (is the end of the file zeros?), the first 2 KB for
        // the FLV probe and the first 4 KB for the probe of every demuxer.
        EXPECT_LE(info.BytesRead(), 10240u);
        CFileFLV play;
        EXPECT_EQ(1, play.Open(path.c_str(), 0, 0, 0, 0));
    }
}

TEST(InfoOpen, SamplesAnswerAsTheOpeningForPlay) {
    const char* folder = std::getenv("DZO_SAMPLES");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "DZO_SAMPLES is not set";
    QuietFfmpeg();
    int nFiles = 0;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir)) {
            const std::string path = std::string(folder) + "/" + entry->d_name;
            struct stat st {};
            if (entry->d_name[0] == '.' || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            ExpectInfoOpenAsPlayOpen(path);
            ++nFiles;
        }
        closedir(dir);
    }
    EXPECT_GT(nFiles, 0) << folder << " holds no file";
}

}  // namespace
