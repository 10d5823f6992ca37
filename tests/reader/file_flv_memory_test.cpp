// Opening a recording's bytes from memory: both openings answer as they do
// for the file, and reading delivers the same frames.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "reader/file_flv.h"
#include "reader/input/memory_source.h"
#include "reader_test_support.h"

namespace {

// Reads the whole file into a memory source; a missing file gives an empty source, which the
// openings below refuse with 1.
std::unique_ptr<CInputSource> BytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::make_unique<CMemorySource>(
        std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// Fields of the packed record are copied out before they are compared.
void ExpectSameInfo(const OpenFileInfo& fromFile, const OpenFileInfo& fromMemory) {
    // The start time is compared byte for byte, so every SYSTEMTIME field must match, not only the
    // date and time shown.
    EXPECT_EQ(0, std::memcmp(&fromFile.stStart, &fromMemory.stStart, sizeof(SYSTEMTIME)));
    EXPECT_EQ(int32_t{fromFile.nDuration}, int32_t{fromMemory.nDuration});
    EXPECT_EQ(int32_t{fromFile.nChn}, int32_t{fromMemory.nChn});
    EXPECT_EQ(int32_t{fromFile.bNameParsed}, int32_t{fromMemory.bNameParsed});
    EXPECT_EQ(uint64_t{fromFile.nStartTime}, uint64_t{fromMemory.nStartTime});
    EXPECT_EQ(uint64_t{fromFile.nEndTime}, uint64_t{fromMemory.nEndTime});
    // The frame rate is compared exactly, so both openings must arrive at the same double, not
    // merely a close one.
    EXPECT_EQ(double{fromFile.dFrameRate}, double{fromMemory.dFrameRate});
}

TEST(FileFlvMemory, OpensAndReadsAsTheFile) {
    const std::string path = NamedH264Aac();
    ASSERT_FALSE(path.empty());
    CFileFLV fromFile;
    ASSERT_EQ(0, fromFile.Open(path.c_str(), 1, 0, 0, 0));
    CFileFLV fromMemory;
    // The bytes carry no name, so the memory opening is given kNamedFile to parse the start time
    // and channel from, as the file opening parses its own path.
    ASSERT_EQ(0, fromMemory.Open(BytesOf(path), kNamedFile, 1));
    ExpectSameInfo(fromFile.m_fileInfo, fromMemory.m_fileInfo);
    const std::vector<FrameCopy> fileFrames = ReadToEnd(fromFile);
    const std::vector<FrameCopy> memoryFrames = ReadToEnd(fromMemory);
    ASSERT_EQ(fileFrames.size(), memoryFrames.size());
    // Frames are matched in order by time and payload bytes, so any reordering or lost frame fails
    // at its index.
    for (size_t i = 0; i < fileFrames.size(); ++i) {
        EXPECT_EQ(fileFrames[i].info.nTimeStamp, memoryFrames[i].info.nTimeStamp) << i;
        EXPECT_EQ(fileFrames[i].data, memoryFrames[i].data) << i;
    }
}

TEST(FileFlvMemory, InformationOpeningAnswersAsTheFile) {
    // An FLV of H.264 with AAC, an FLV of MPEG-4 part 2 and a Matroska of H.265.
    for (const std::string& path : {NamedH264Aac(), Mpeg4Flv(), H265Mkv()}) {
        ASSERT_FALSE(path.empty());
        CFileFLV fromFile{CFileFLV::InfoOnly{}};
        ASSERT_EQ(0, fromFile.OpenForInfo(path.c_str(), 1)) << path;
        // Under the file's own name: a start time that the name does not
        // give comes from the file's time.
        CFileFLV fromMemory{CFileFLV::InfoOnly{}};
        ASSERT_EQ(0, fromMemory.OpenForInfo(BytesOf(path), path.c_str(), 1)) << path;
        ExpectSameInfo(fromFile.m_fileInfo, fromMemory.m_fileInfo);
    }
}

TEST(FileFlvMemory, RefusesNoSourceAndNoName) {
    CFileFLV reader;
    // An absent source, an empty one and an absent source for the information opening each answer
    // 1.
    EXPECT_EQ(1, reader.Open(std::unique_ptr<CInputSource>(), kNamedFile, 1));
    EXPECT_EQ(1, reader.Open(std::make_unique<CMemorySource>(std::vector<uint8_t>{}), kNamedFile, 1));
    EXPECT_EQ(1, reader.OpenForInfo(std::unique_ptr<CInputSource>(), kNamedFile, 1));
    const std::string path = NamedH264Aac();
    ASSERT_FALSE(path.empty());
    // Real bytes with no name are refused too, and after every refusal the reader stays closed.
    EXPECT_EQ(1, reader.Open(BytesOf(path), nullptr, 1));
    EXPECT_FALSE(reader.IsOpen());
}

}  // namespace
