// Inputs that are not recordings, or damaged ones: Open answers 1, or the
// reader opens and reading ends with 1; nothing hangs, leaks or crashes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/temp_dir.h"
#include "reader/file_flv.h"
#include "reader_test_support.h"

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        recording_ = ReadBytes(NamedH264Aac());
        ASSERT_GT(recording_.size(), 10000u);
    }

    // Whatever Open answers, everything else must end and answer sensibly.
    static void Exercise(const std::string& path) {
        CFileFLV reader;
        if (reader.Open(path.c_str(), 0, 0, 0, 0) != 0) {
            FrameInfo frame{};
            // A failed open may keep its demuxer until closed; reading must
            // still end.
            for (int i = 0; i < 100000 && reader.ReadFrame(&frame, nullptr) == 0; ++i) {
            }
            return;
        }
        int last = 0;
        ReadToEnd(reader, &last);
        EXPECT_EQ(1, last);
        FrameInfo frame{};
        reader.SeekBegin();
        reader.ReadFrame(&frame, nullptr);
        reader.BackwardIFrame(&frame, nullptr);
        reader.ForwardIFrame(&frame, nullptr);
        reader.SeekIFrame(reader.m_fileInfo.nStartTime + 1000000, 0);
        ReadToEnd(reader);
    }

    std::string recording_;
    TempDir folder_;
};

TEST_F(BadInput, NotARecordingFailsToOpen) {
    const std::vector<std::string> paths = {
        folder_ / "missing.flv",
        folder_.MakeFolder("folder.flv"),
        folder_.WriteFile("empty.flv", ""),
        folder_.WriteFile("text.flv", "This is not a recording.\nJust some text.\n"),
        folder_.WriteFile("zeros.flv", std::string(100000, '\0')),
        folder_.WriteFile("header_only.flv", recording_.substr(0, 13)),
        std::string(5000, 'a') + ".flv",
        "",
    };
    for (const std::string& path : paths) {
        CFileFLV reader;
        EXPECT_EQ(1, reader.Open(path.c_str(), 0, 0, 0, 0)) << path.substr(0, 100);
    }
    CFileFLV reader;
    EXPECT_EQ(1, reader.Open(nullptr, 0, 0, 0, 0));
}

TEST_F(BadInput, TruncatedRecordingsEndWithOne) {
    for (size_t length : {size_t{200}, size_t{1000}, size_t{4096}, recording_.size() / 2, recording_.size() - 7}) {
        SCOPED_TRACE(length);
        const std::string path = folder_.WriteFile("02_1_0_0_2020010112300500.flv", recording_.substr(0, length));
        Exercise(path);
    }
}

TEST_F(BadInput, DamagedRecordingsEndWithOne) {
    // Overwrite runs of bytes throughout the file with patterns.
    for (int pattern = 0; pattern < 4; ++pattern) {
        SCOPED_TRACE(pattern);
        std::string damaged = recording_;
        for (size_t at = 300 + pattern * 97; at + 16 < damaged.size(); at += 1500) {
            for (size_t i = 0; i < 16; ++i)
                damaged[at + i] = static_cast<char>(pattern == 0 ? 0xFF : (at * 31 + i * pattern));
        }
        Exercise(folder_.WriteFile("damaged.flv", damaged));
    }
}

// An AAC configuration that names no channel layout (channel configuration
// 15): the audio decoder does not open, and the reader plays the video
// without it instead of flushing a decoder that never opened.
TEST_F(BadInput, AudioDecoderThatDoesNotOpen) {
    std::string damaged = recording_;
    bool bChanged = false;
    for (size_t at = 13; at + 15 < damaged.size() && !bChanged;) {
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(damaged[at + i]); };
        const size_t nSize = (size_t{byte(1)} << 16) | (size_t{byte(2)} << 8) | byte(3);
        // An audio tag of AAC (sound format 10) holding its configuration.
        if ((byte(0) & 0x1F) == 8 && nSize >= 4 && (byte(11) >> 4) == 10 && byte(12) == 0) {
            damaged[at + 14] = static_cast<char>(byte(14) | 0x78);  // channel configuration bits
            bChanged = true;
        }
        at += 11 + nSize + 4;
    }
    ASSERT_TRUE(bChanged) << "no AAC configuration found";
    const std::string path = folder_.WriteFile("bad_aac_config.flv", damaged);
    CFileFLV reader;
    ASSERT_EQ(0, reader.Open(path.c_str(), 0, 0, 0, 0));
    EXPECT_FALSE(reader.HasAudioDecoder());
    Exercise(path);
}

TEST_F(BadInput, BackslashSeparatorsOpen) {
    const std::string path = folder_.WriteFile("sub/02_1_0_0_2020010112300500.flv", recording_);
    std::string windowsPath = path;
    const size_t slash = windowsPath.rfind('/');
    windowsPath[slash] = '\\';
    CFileFLV reader;
    EXPECT_EQ(0, reader.Open(windowsPath.c_str(), 0, 0, 0, 0));
}

}  // namespace
