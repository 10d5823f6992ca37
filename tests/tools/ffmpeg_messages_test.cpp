// FFmpeg's own messages about a damaged recording stay out of the host's
// standard error: they go to the library's log, at level 1, and zazavo
// prints them only with --verbose. The library is found beside the program
// before the build tree's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/temp_dir.h"
#include "zazavo_runner.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnknownCodec = "Video codec (1) is not implemented";

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample recording with the codec id of twenty video tags after the
// first three set to 1, which FFmpeg's FLV demuxer does not know and
// complains about at every such tag.
std::string WriteDamagedRecording(const TempDir& tmp) {
    std::string flv = ReadWhole(SampleDisk() + "2024-05-17/02_1_0_0_2024051708300000.flv");
    int videoTags = 0;
    int changed = 0;
    for (size_t pos = 13; pos + 11 < flv.size() && changed < 20;) {
        const auto byte = [&](size_t at) { return static_cast<size_t>(static_cast<unsigned char>(flv[at])); };
        const size_t size = byte(pos + 1) << 16 | byte(pos + 2) << 8 | byte(pos + 3);
        if ((byte(pos) & 0x1f) == 9 && size > 0 && ++videoTags > 3) {
            flv[pos + 11] = static_cast<char>((byte(pos + 11) & 0xf0) | 1);
            ++changed;
        }
        pos += 11 + size + 4;
    }
    EXPECT_EQ(20, changed);
    return tmp.WriteFile("damaged/02_1_0_0_2024051708300000.flv", flv);
}

// zazavo copied into folder with the named library beside it.
std::string CopyZazavo(const std::string& folder, const std::string& library) {
    const std::string program = folder + "zazavo";
    fs::copy_file(ZAZAVO_PROGRAM, program);
    if (!library.empty()) fs::copy_file(library, folder + "libduruzuruz_ova.so.1");
    return program;
}

TEST(FfmpegMessages, StayOffStandardErrorUnlessVerbose) {
    TempDir tmp;
    const std::string damaged = WriteDamagedRecording(tmp);
    for (const char* command : {"info", "play", "keys"}) {
        const RunResult quiet = RunZazavo({command, damaged});
        EXPECT_EQ(0, quiet.status) << command << "\n" << quiet.err;
        EXPECT_EQ("", quiet.err) << command;
    }
    const RunResult verbose = RunZazavo({"info", damaged, "--verbose"});
    EXPECT_EQ(0, verbose.status) << verbose.err;
    EXPECT_NE(std::string::npos, verbose.err.find(kUnknownCodec)) << verbose.err;
}

TEST(FfmpegMessages, GoToTheLibraryLogAtLevelOneWithRepeatsCounted) {
    TempDir tmp;
    const std::string damaged = WriteDamagedRecording(tmp);
    const std::string host = CopyZazavo(tmp.MakeFolder("host"), "");
    tmp.WriteFile("host/LOG.INI", "[LOG]\r\nLEVEL=1\r\n");
    const RunResult result = RunProgram({host, "--library", ZAZAVO_BUILT_LIBRARY, "info", damaged});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    std::string log;
    for (const auto& entry : fs::directory_iterator(tmp / "host/Log/zazavo")) log += ReadWhole(entry.path().string());
    const size_t first = log.find(std::string("FFmpeg: [flv @ "));
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_NE(std::string::npos, log.find(kUnknownCodec, first)) << log;
    // Twenty tags give one pair of lines and a count, not forty lines.
    EXPECT_NE(std::string::npos, log.find("FFmpeg: the lines above repeated ")) << log;
    size_t mentions = 0;
    for (size_t at = log.find(kUnknownCodec); at != std::string::npos; at = log.find(kUnknownCodec, at + 1)) ++mentions;
    EXPECT_LT(mentions, 5u) << log;
}

TEST(FfmpegMessages, AreNotLoggedAtTheDefaultLevel) {
    TempDir tmp;
    const std::string damaged = WriteDamagedRecording(tmp);
    const std::string host = CopyZazavo(tmp.MakeFolder("host"), "");
    const RunResult result = RunProgram({host, "--library", ZAZAVO_BUILT_LIBRARY, "info", damaged});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    EXPECT_FALSE(fs::exists(tmp / "host/Log")) << "level-1 lines made a log folder";
}

TEST(LibraryBesideTheProgram, IsLoadedBeforeTheBuildTreeOne) {
    TempDir tmp;
    // A build tree's library one folder up, and an incomplete one beside the
    // program: the one beside it is taken, and its missing exports are said.
    fs::copy_file(ZAZAVO_BUILT_LIBRARY, tmp / "libduruzuruz_ova.so.1");
    const std::string program = CopyZazavo(tmp.MakeFolder("bin"), ZAZAVO_INCOMPLETE_LIBRARY);
    const RunResult result = RunProgram({program, "info", "x.flv"});
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.err.find("the library " + tmp.path() + "bin/libduruzuruz_ova.so.1 lacks"))
        << result.err;
}

TEST(LibraryBesideTheProgram, FallsBackToTheBuildTreeOne) {
    TempDir tmp;
    fs::copy_file(ZAZAVO_BUILT_LIBRARY, tmp / "libduruzuruz_ova.so.1");
    const std::string program = CopyZazavo(tmp.MakeFolder("bin"), "");
    const RunResult result = RunProgram({program, "check", "02_1_0_0_2024051708300000.flv"});
    EXPECT_EQ(0, result.status) << result.err;
}

}  // namespace
