// The containers a file may open in: the probe of the first bytes names what
// FFmpeg's probe of every demuxer names, for every container a recording may
// come in, and nothing for any other container.
#include "reader/container_probe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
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
