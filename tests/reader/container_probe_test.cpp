// The containers a file may open in: the probe of the first bytes names what
// FFmpeg's probe of every demuxer names, for every container a recording may
// come in, and nothing for any other container.
#include "reader/container_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_dir.h"
#include "reader/file_flv.h"
#include "reader_test_support.h"

namespace {

std::string FirstBytes(const std::string& path, size_t nBytes) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(nBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(nBytes));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// FFmpeg's own probe over every demuxer it has, as a demuxer opening the file
// by name would run it with the same limit.
std::string FfmpegNames(const std::string& path) {
    AVIOContext* pIo = nullptr;
    if (avio_open(&pIo, path.c_str(), AVIO_FLAG_READ) < 0) return "(unreadable)";
    const AVInputFormat* pFormat = nullptr;
    const int nScore = av_probe_input_buffer2(pIo, &pFormat, path.c_str(), nullptr, 0, kContainerProbeBytes);
    avio_closep(&pIo);
    return pFormat != nullptr && nScore > AVPROBE_SCORE_RETRY ? pFormat->name : "";
}

std::string OursNames(const std::string& path) {
    const std::string head = FirstBytes(path, kContainerProbeBytes);
    const auto* pHead = reinterpret_cast<const uint8_t*>(head.data());
    if (const AVInputFormat* pFlv = SureFlvContainer(pHead, head.size(), path.c_str())) return pFlv->name;
    const ProbedContainer found = ProbeContainer(pHead, head.size(), path.c_str());
    return found.pFormat != nullptr ? found.pFormat->name : "";
}

// What FFmpeg's probe names when that is one of the listed containers, else
// nothing.
std::string ListedOnly(const std::string& name) {
    for (const std::string& listed : RecordingContainerNames()) {
        const AVInputFormat* pFormat = av_find_input_format(listed.c_str());
        if (pFormat != nullptr && name == pFormat->name) return name;
    }
    return "";
}

struct ContainerCase {
    const char* name;
    const char* format;  // ffmpeg's muxer
    const char* videoCodec;
    const char* audioCodec;
    const char* named;  // what the probe names; "" for none
};

}  // namespace

class Containers : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(Containers, NamedAsFfmpegNamesThemWhenListed) {
    const ContainerCase& c = GetParam();
    RecordingOptions options;
    options.format = c.format;
    options.videoCodec = c.videoCodec;
    options.audioCodec = c.audioCodec;
    options.seconds = 0.4;
    const std::string path = Recording(std::string("container_") + c.name, options);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(c.named, OursNames(path));
    EXPECT_EQ(ListedOnly(FfmpegNames(path)), OursNames(path));
    // A piece shorter than the first probe is named alike too.
    TempDir folder;
    const std::string piece = folder.WriteFile(std::string("piece_") + c.name, FirstBytes(path, 1500));
    EXPECT_EQ(ListedOnly(FfmpegNames(piece)), OursNames(piece));
    if (*c.named != '\0') return;
    CFileFLV play;
    EXPECT_EQ(1, play.Open(path.c_str(), 0, 0, 0, 0));
    CFileFLV info{CFileFLV::InfoOnly{}};
    EXPECT_EQ(1, info.OpenForInfo(path.c_str(), 0));
}

// Raw MPEG-4 part 2 and MPEG-2 video are not named from their first 4 KB
// (FFmpeg's probe gives them 25), raw MJPEG is named by the image demuxer
// only; AVI, NUT, ASF and audio alone are containers no recording comes in.
INSTANTIATE_TEST_SUITE_P(Each, Containers,
                         ::testing::Values(ContainerCase{"flv.flv", "flv", "libx264", "aac", "flv"},
                                           ContainerCase{"mkv.mkv", "matroska", "libx264", "aac", "matroska,webm"},
                                           ContainerCase{"ts.ts", "mpegts", "libx264", "aac", "mpegts"},
                                           ContainerCase{"mp4.mp4", "mp4", "libx264", "aac", "mov,mp4,m4a,3gp,3g2,mj2"},
                                           ContainerCase{"h264.flv", "h264", "libx264", "", "h264"},
                                           ContainerCase{"hevc.flv", "hevc", "libx265", "", "hevc"},
                                           ContainerCase{"m4v.flv", "m4v", "mpeg4", "", ""},
                                           ContainerCase{"mpeg2.flv", "mpeg2video", "mpeg2video", "", ""},
                                           ContainerCase{"mjpeg.flv", "mjpeg", "mjpeg", "", ""},
                                           ContainerCase{"avi.flv", "avi", "mpeg4", "pcm_s16le", ""},
                                           ContainerCase{"nut.flv", "nut", "libx264", "aac", ""},
                                           ContainerCase{"asf.flv", "asf", "wmv2", "wmav2", ""},
                                           ContainerCase{"wav.flv", "wav", "", "pcm_s16le", ""},
                                           ContainerCase{"adts.flv", "adts", "", "aac", ""}),
                         [](const ::testing::TestParamInfo<ContainerCase>& info) {
                             const std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

// The Windows DLL's FFmpeg is built with the demuxer of every container a
// recording may come in, so both builds open the same files.
TEST(RecordingContainerNames, AreBuiltIntoTheWindowsFfmpeg) {
#ifndef DZO_WINDOWS_FFMPEG_SCRIPT
    GTEST_SKIP() << "the build script is checked by the Linux build";
#else
    std::ifstream in(DZO_WINDOWS_FFMPEG_SCRIPT);
    ASSERT_TRUE(in) << DZO_WINDOWS_FFMPEG_SCRIPT;
    std::string enabled;
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("--enable-demuxer=");
        if (at != std::string::npos) enabled = "," + line.substr(at + 17) + ",";
    }
    ASSERT_FALSE(enabled.empty());
    for (const std::string& name : RecordingContainerNames()) {
        EXPECT_NE(std::string::npos, enabled.find("," + name + ",")) << name;
    }
#endif
}

// The start-code search that spares the raw video probes their scans: a
// start code anywhere, also at either end, is found; a near miss is not.
TEST(HoldsStartCode, FindsStartCodesAnywhere) {
    struct Row {
        std::vector<uint8_t> bytes;
        bool bHolds;
    };
    const Row rows[] = {
        {{}, false},
        {{0, 0}, false},
        {{0, 0, 1}, true},
        {{0, 1, 0, 0, 2, 0}, false},
        {{7, 0, 7, 0, 0, 0, 1}, true},
        {{0, 0, 0, 0, 0, 0}, false},
        {{9, 0, 0, 1, 9}, true},
        {{0, 0, 2, 0, 0}, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.bHolds, HoldsStartCode(row.bytes.data(), row.bytes.size()))
            << ::testing::PrintToString(row.bytes);
    }
}

// Why the search may stand in for the raw video probes: a raw stream of each
// of their codecs whose start codes are broken scores no more than its
// extension with any listed probe, so none of them can name it.
TEST(HoldsStartCode, WithoutOneNoRawProbeNamesAStream) {
    const std::pair<const char*, const char*> streams[] = {
        {"h264", "libx264"}, {"hevc", "libx265"}, {"m4v", "mpeg4"}, {"mpeg2video", "mpeg2video"}};
    for (const auto& [format, codec] : streams) {
        RecordingOptions options;
        options.format = format;
        options.videoCodec = codec;
        options.audioCodec = "";
        options.seconds = 0.4;
        const std::string path = Recording(std::string("broken_codes_") + format, options);
        ASSERT_FALSE(path.empty());
        std::string head = FirstBytes(path, kContainerProbeBytes);
        ASSERT_TRUE(HoldsStartCode(reinterpret_cast<const uint8_t*>(head.data()), head.size())) << format;
        for (size_t i = 0; i + 2 < head.size(); ++i) {
            if (head[i] == 0 && head[i + 1] == 0 && head[i + 2] == 1) head[i + 1] = 2;
        }
        std::vector<uint8_t> probed(head.begin(), head.end());
        probed.resize(head.size() + AVPROBE_PADDING_SIZE, 0);
        const AVProbeData probe{"x.h264", probed.data(), static_cast<int>(head.size()), nullptr};
        ASSERT_FALSE(HoldsStartCode(probed.data(), head.size())) << format;
        for (const std::string& name : RecordingContainerNames()) {
            const AVInputFormat* pFormat = av_find_input_format(name.c_str());
            if (pFormat == nullptr || pFormat->read_probe == nullptr) continue;
            EXPECT_LE(pFormat->read_probe(&probe), AVPROBE_SCORE_RETRY) << format << " by " << name;
        }
        EXPECT_EQ(nullptr, ProbeContainer(probed.data(), head.size(), "x.h264").pFormat) << format;
    }
}

namespace {

// Noise with the patterns the cheap looks search for planted in it: start
// codes, runs of sync bytes at a packet size, JPEG markers and the MJPEG
// content-type header, each in some of the buffers.
std::vector<uint8_t> PlantedNoise(std::mt19937* pRandom, size_t nBytes) {
    std::mt19937& random = *pRandom;
    std::vector<uint8_t> bytes(nBytes + AVPROBE_PADDING_SIZE, 0);
    for (size_t i = 0; i < nBytes; ++i) bytes[i] = static_cast<uint8_t>(random());
    const auto at = [&](size_t nReach) { return static_cast<size_t>(random() % std::min(nReach, nBytes)); };
    if (random() % 3 == 0) {
        for (size_t i = at(nBytes), n = random() % 8; n > 0 && i + 4 < nBytes; --n, i = at(nBytes)) {
            bytes[i] = 0;
            bytes[i + 1] = 0;
            bytes[i + 2] = 1;
            bytes[i + 3] = static_cast<uint8_t>(random() % 2 == 0 ? 0x67 : 0xB3);
        }
    }
    if (random() % 3 == 0) {
        const size_t nPacket = std::array<size_t, 3>{188, 192, 204}[random() % 3];
        for (size_t i = at(nPacket); i + 4 < nBytes; i += nPacket) bytes[i] = random() % 8 == 0 ? 0x00 : 0x47;
    }
    if (random() % 3 == 0) {
        static const uint8_t kMarkers[] = {0xD8, 0xC0, 0xDA, 0xD9};
        for (size_t i = at(nBytes), n = random() % 40; n > 0 && i + 2 < nBytes; --n, i = at(nBytes)) {
            bytes[i] = 0xFF;
            bytes[i + 1] = kMarkers[random() % 4];
        }
    }
    if (random() % 4 == 0) {
        const char kHeader[] = "\r\nContent-Type: image/jpeg\r\n";
        const size_t i = at(120);
        if (i + sizeof kHeader < nBytes) std::memcpy(bytes.data() + i, kHeader, sizeof kHeader - 1);
    }
    return bytes;
}

}  // namespace

// The cheap looks that stand in for the probes: bytes for which one says a
// listed demuxer cannot name them are bytes its probe scores at most 25,
// over noise with every pattern those probes count planted in it, at both
// sizes a probe sees.
TEST(MayNameContainer, NeverPassesOverBytesAProbeWouldName) {
    std::mt19937 random(20231213);
    int nPassedOver = 0;
    for (int nRound = 0; nRound < 3000; ++nRound) {
        const size_t nBytes = nRound % 2 == 0 ? kContainerProbeBytes : kFirstContainerProbeBytes;
        const std::vector<uint8_t> bytes = PlantedNoise(&random, nBytes);
        const AVProbeData probe{"noise.flv", const_cast<uint8_t*>(bytes.data()), static_cast<int>(nBytes), nullptr};
        for (const std::string& name : RecordingContainerNames()) {
            const AVInputFormat* pFormat = av_find_input_format(name.c_str());
            if (pFormat == nullptr || pFormat->read_probe == nullptr) continue;
            if (MayNameContainer(pFormat, bytes.data(), nBytes)) continue;
            ++nPassedOver;
            ASSERT_LE(pFormat->read_probe(&probe), AVPROBE_SCORE_RETRY) << name << " round " << nRound;
        }
    }
    EXPECT_GT(nPassedOver, 3000);  // the looks do pass over noise
}

// Each look finds what it searches for: a run of sync bytes at a packet
// size, the content-type header within the MJPEG probe's reach, a start code.
TEST(MayNameContainer, FindsWhatEachProbeCounts) {
    struct Row {
        const char* format;
        std::vector<std::pair<size_t, std::string>> planted;  // offset, bytes
        bool bMay;
    };
    const std::string sync("\x47", 1);
    std::vector<std::pair<size_t, std::string>> tsRun;
    for (size_t i = 0; i < 7; ++i) tsRun.emplace_back(5 + i * 2 * 192, sync);
    std::vector<std::pair<size_t, std::string>> tsShort(tsRun.begin(), tsRun.end() - 1);
    const Row rows[] = {
        {"mpegts", tsRun, true},
        {"mpegts", tsShort, false},
        {"mjpeg", {{99, "\r\nContent-Type: image/jpeg\r\n"}}, true},
        {"mjpeg", {{101, "\r\nContent-Type: image/jpeg\r\n"}}, false},
        {"h264", {{4000, std::string("\0\0\1", 3)}}, true},
        {"hevc", {}, false},
        {"matroska", {}, true},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> bytes(kContainerProbeBytes, 0x11);
        for (const auto& [nAt, planted] : row.planted) std::memcpy(bytes.data() + nAt, planted.data(), planted.size());
        const AVInputFormat* pFormat = av_find_input_format(row.format);
        ASSERT_NE(nullptr, pFormat) << row.format;
        EXPECT_EQ(row.bMay, MayNameContainer(pFormat, bytes.data(), bytes.size())) << row.format;
    }
}
