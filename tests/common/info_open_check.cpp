/*
 * Checks that opening a recording only for its information gives the same answers as opening it
 * for play. The file is opened three ways, and each way must give the same result code. When the
 * open succeeded, the play reader's file information, time domain, video frame rate and codec, and
 * the records copied out of it, are compared with those from the other two. Fields are compared
 * before whole records, so a mismatch names the field.
 */
#include "common/info_open_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "reader/file_flv.h"
#include "reader/rec_file_info_open.h"

namespace {

void ExpectSameFileInfo(const OpenFileInfo& play, const OpenFileInfo& info) {
    // The records are packed: their fields are compared as copies.
    EXPECT_EQ(int32_t{play.nDuration}, int32_t{info.nDuration});
    EXPECT_EQ(uint64_t{play.nStartTime}, uint64_t{info.nStartTime});
    EXPECT_EQ(uint64_t{play.nEndTime}, uint64_t{info.nEndTime});
    EXPECT_EQ(double{play.dFrameRate}, double{info.dFrameRate});
    EXPECT_EQ(int32_t{play.nChn}, int32_t{info.nChn});
    EXPECT_EQ(int32_t{play.bNameParsed}, int32_t{info.bNameParsed});
    // The whole record, the calendar start and the reserved bytes included.
    EXPECT_EQ(0, std::memcmp(&play, &info, sizeof(OpenFileInfo)));
}

void ExpectSameFacts(const RecFileFacts& play, const RecFileFacts& info) {
    ExpectSameFileInfo(play.fileInfo, info.fileInfo);
    EXPECT_EQ(uint32_t{play.bTerminalInfo}, uint32_t{info.bTerminalInfo});
    // The records are compared as bytes, so padding and unused bytes must match too.
    EXPECT_EQ(0, std::memcmp(&play.terminalInfo, &info.terminalInfo, sizeof(TerminalInfo)));
    EXPECT_EQ(uint32_t{play.bIOName}, uint32_t{info.bIOName});
    EXPECT_EQ(0, std::memcmp(&play.ioName, &info.ioName, sizeof(IONameInfo)));
    EXPECT_EQ(0, std::memcmp(&play.encryptInfo, &info.encryptInfo, sizeof(EncryptInfo)));
}

}  // namespace

void ExpectInfoOpenAsPlayOpen(const std::string& path, int nChn) {
    SCOPED_TRACE(path);
    CFileFLV play;
    const int nPlay = play.Open(path.c_str(), nChn, 0, 0, 1);
    CFileFLV info{CFileFLV::InfoOnly{}};
    const int nInfo = info.OpenForInfo(path.c_str(), nChn);
    // ASSERT ends this function on a mismatch, so nothing below compares readers whose opens
    // differed.
    ASSERT_EQ(nPlay, nInfo);
    auto pInfoFacts = std::make_unique<RecFileFacts>();
    // The facts record is held on the heap through make_unique. This call answers an unsigned
    // result, hence the cast in the comparison below.
    const uint32_t nFacts = OpenRecFileForInfo(path.c_str(), nChn, 0, 0, 1, pInfoFacts.get());
    EXPECT_EQ(static_cast<uint32_t>(nPlay), nFacts);
    // A failed open leaves nothing to compare, so matching failure codes are the whole check.
    if (nPlay != 0) return;

    ExpectSameFileInfo(play.m_fileInfo, info.m_fileInfo);
    EXPECT_EQ(play.IsRelativeTime(), info.IsRelativeTime());
    VideoParam playVideo{};
    VideoParam infoVideo{};
    play.GetVideoParam(&playVideo);
    info.GetVideoParam(&infoVideo);
    EXPECT_EQ(double{playVideo.dFrameRate}, double{infoVideo.dFrameRate});
    EXPECT_STREQ(playVideo.szCodec, infoVideo.szCodec);

    auto pPlayFacts = std::make_unique<RecFileFacts>();
    // The play reader's records are copied into the same struct type, so both sides go through
    // ExpectSameFacts alike.
    CopyRecFileFacts(play, pPlayFacts.get());
    ExpectSameFacts(*pPlayFacts, *pInfoFacts);
}
