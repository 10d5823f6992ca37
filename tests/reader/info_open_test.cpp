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
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/info_open_check.h"
#include "common/temp_dir.h"
#include "reader/file_flv.h"
#include "reader/rec_file_info_open.h"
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
        EXPECT_LE(info.Input().BytesRead(), c.nMaxBytes);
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
        EXPECT_LE(info.Input().BytesRead(), 10240u);
        CFileFLV play;
        EXPECT_EQ(1, play.Open(path.c_str(), 0, 0, 0, 0));
    }
}

// How a writer fills the fields of its tags that FFmpeg's FLV demuxer reads
// past: the stream id (0 by the format), and the trailer after each tag
// (the tag's size by the format; the data size and the data size + 10 are
// read as usual too).
enum class TagQuirk { kStreamId1, kTrailerDataSize, kTrailerDataSizePlus10 };

// The FLV file with every tag rewritten as such a writer lays it out.
std::string RewriteTags(std::string flv, TagQuirk quirk) {
    const auto byteAt = [&flv](size_t at) { return uint32_t{static_cast<uint8_t>(flv[at])}; };
    for (size_t at = 13; at + 11 <= flv.size();) {
        const uint32_t nData = (byteAt(at + 1) << 16) | (byteAt(at + 2) << 8) | byteAt(at + 3);
        const size_t nTrailerAt = at + 11 + nData;
        if (nTrailerAt + 4 > flv.size()) break;
        uint32_t nTrailer = 11 + nData;
        if (quirk == TagQuirk::kStreamId1) flv[at + 10] = 1;
        if (quirk == TagQuirk::kTrailerDataSize) nTrailer = nData;
        if (quirk == TagQuirk::kTrailerDataSizePlus10) nTrailer = nData + 10;
        for (int i = 0; i < 4; ++i) flv[nTrailerAt + i] = static_cast<char>(nTrailer >> (24 - 8 * i));
        at = nTrailerAt + 4;
    }
    return flv;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tags that the demuxer reads as usual cost what plain tags cost: the end of
// the file is entered at its last tags, by both openings, never read whole.
// The recording is large (lossless video, 0.9 MB) so that a whole read shows.
TEST(InfoOpen, TagsTheDemuxerReadsAsUsualAreEnteredAtTheEnd) {
    QuietFfmpeg();
    RecordingOptions options;
    options.width = 480;
    options.height = 360;
    options.seconds = 3.0;
    options.keyInterval = 25;
    options.extraArgs = {"-qp", "0"};
    const std::string plain = ReadWhole(Recording("info_lossless.flv", options));
    ASSERT_GT(plain.size(), 600000u);
    TempDir folder;
    CFileFLV plainReader;
    ASSERT_EQ(0, plainReader.Open(folder.WriteFile(kNamedFile, plain).c_str(), 1, 0, 0, 0));
    ASSERT_LT(plainReader.Input().BytesRead(), plain.size());  // the stream analysis reads much of it
    const struct {
        const char* name;
        TagQuirk quirk;
    } cases[] = {
        {"stream id 1", TagQuirk::kStreamId1},
        {"trailer the data size", TagQuirk::kTrailerDataSize},
        {"trailer the data size + 10", TagQuirk::kTrailerDataSizePlus10},
    };
    constexpr uint64_t kMostBytes = 262144;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            folder.WriteFile(std::to_string(static_cast<int>(c.quirk)) + "/" + kNamedFile, RewriteTags(plain, c.quirk));
        auto pFacts = std::make_unique<RecFileFacts>();
        ASSERT_EQ(0u, OpenRecFileForInfo(path.c_str(), 1, 0, 0, 0, pFacts.get()));
        EXPECT_LE(pFacts->nBytesRead, kMostBytes);
        EXPECT_EQ(int32_t{plainReader.m_fileInfo.nDuration}, int32_t{pFacts->fileInfo.nDuration});
        CFileFLV play;
        ASSERT_EQ(0, play.Open(path.c_str(), 1, 0, 0, 0));
        EXPECT_LE(play.Input().BytesRead(), plainReader.Input().BytesRead());
        FrameInfo frame{};
        ASSERT_EQ(0, play.ReadFrame(&frame, nullptr));
        EXPECT_EQ(kNamedStartUs, frame.nTimeStamp);
        ExpectInfoOpenAsPlayOpen(path, 1);
    }
}

// Whatever a file holds, the information costs at most 2 MiB: here a
// recording followed by 3 MiB of bytes that hold no complete tag, whose end
// no window enters and which the demuxer would otherwise read to its end.
TEST(InfoOpen, ReadsAtMostTwoMiBOfAnyFile) {
    QuietFfmpeg();
    std::mt19937 random(11);
    std::string noise(3 << 20, '\0');
    // Every byte high: no four of them give the size of a tag.
    for (char& c : noise) c = static_cast<char>(random() | 0x80);
    TempDir folder;
    const std::string path = folder.WriteFile(kNamedFile, ReadWhole(NamedH264Aac()) + noise);
    auto pFacts = std::make_unique<RecFileFacts>();
    ASSERT_EQ(0u, OpenRecFileForInfo(path.c_str(), 1, 0, 0, 0, pFacts.get()));
    EXPECT_LE(pFacts->nBytesRead, uint64_t{2} << 20);
    EXPECT_EQ(kNamedStartUs, uint64_t{pFacts->fileInfo.nStartTime});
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
