/*
 * Checks the reader exports from a host's side with no file on disk: every export given a null
 * handle, each export forwarding to a scripted fake reader, and the records a reader holds before
 * a file fills them. FakeReader overrides CRecFile with fixed answers, so each export's answer can
 * be traced to the reader method it called. AdoptedFake puts one fake into CRecFileCache and turns
 * Adopt's number into a handle with HandleFromNumber. Tests then change the fake's fields through
 * the shared pointer and read them back through the exports.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>

#include "common/wave_format.h"
#include "duruzuruz_ova.h"
#include "interface/reader_handle.h"
#include "reader/rec_file.h"
#include "reader/rec_file_cache.h"

namespace {

// A reader that records the calls it receives and answers from a script.
class FakeReader : public CRecFile {
public:
    // Open and Close succeed without touching anything, so adopting and closing the fake needs no
    // file.
    int Open(const char*, int, uint64_t, int, int) override { return 0; }
    int Close() override { return 0; }
    // Each operation answers its own number (7, 5, 3, 4), so a test can tell that the export
    // reached the matching method and passed its answer through unchanged.
    int SeekBegin() override { return 7; }
    // Hands out queued frames, front first; with none queued it answers 1, which the dispatch test
    // sees.
    int ReadFrame(FrameInfo* pFrame, FrameInfo*) override {
        if (frames.empty()) return 1;
        *pFrame = frames.front();
        frames.pop_front();
        return 0;
    }
    // Keeps both arguments so the dispatch test can check that the time arrived as 42 and the
    // second argument as 0.
    int SeekIFrame(uint64_t nTime, int nIgnored) override {
        lastSeekTime = nTime;
        lastSeekIgnored = nIgnored;
        return 5;
    }
    // Writes through pFrame with no null check; NullRecordPointersAnswerOne passes only if the
    // export answers 1 for a null frame before calling here.
    int BackwardIFrame(FrameInfo* pFrame, FrameInfo*) override {
        pFrame->nFrameType = 0;
        return 3;
    }
    int ForwardIFrame(FrameInfo*, FrameInfo*) override { return 4; }
    // The time plus one, so 42 comes back as 43 and shows the time reached the reader unchanged.
    int64_t SeekIFrameAndGetPts(int64_t nTime) override { return nTime + 1; }
    void GetVideoParam(VideoParam* pParam) override {
        if (pParam != nullptr) pParam->nWidth = 640;
    }
    // Keeps the first argument so the test can see the host's pointer arrive here.
    void GetWaterMarkKeyUser(void* p1, void*, void*) override { keyUserArg = p1; }

    std::deque<FrameInfo> frames;
    uint64_t lastSeekTime = 0;
    // -1 until SeekIFrame runs, so a recorded 0 can only have come from the export.
    int lastSeekIgnored = -1;
    void* keyUserArg = nullptr;
};

// A fake reader that the table holds, as it holds the readers it opens, and
// the handle a host would get for it; closed with the test.
struct AdoptedFake {
    // Shared with the table, so the test can still inspect and change the fake while the table
    // holds it.
    std::shared_ptr<FakeReader> pReader = std::make_shared<FakeReader>();
    // Declared after pReader, so pReader is built before Adopt receives it.
    ZAZAVO_HANDLE hFile = HandleFromNumber(CRecFileCache::Instance().Adopt(pReader));
    ~AdoptedFake() { ZAZAVO_FECloseFile(hFile); }
};

// With a null handle each export answers 1, the int64 seek included, and writes into none of its
// outputs.
TEST(ReaderExportsNullHandle, EveryExportAnswersOneAndWritesNothing) {
    FrameInfo frame;
    // 0xA5 in every byte, so any write into frame shows in the byte compare below.
    std::memset(&frame, 0xA5, sizeof frame);
    const FrameInfo untouched = frame;
    VideoParam video{};
    AudioParam audio{};
    WAVEFORMATEX wave{};
    uint32_t e1 = 9, e2 = 9, e3 = 9;
    OpenFileInfo info{};
    TerminalInfo terminal{};
    IONameInfo ioName{};
    EncryptInfo encrypt{};
    // Not null, so the refused open must leave this exact value behind.
    ZAZAVO_HANDLE handle = reinterpret_cast<ZAZAVO_HANDLE>(0x1234);

    EXPECT_EQ(1, ZAZAVO_FECloseFile(nullptr));
    EXPECT_EQ(1, ZAZAVO_FESeekBegin(nullptr));
    EXPECT_EQ(1, ZAZAVO_FEReadFrame(nullptr, &frame, &frame));
    EXPECT_EQ(1, ZAZAVO_FESeekIFrame(nullptr, 123));
    EXPECT_EQ(int64_t{1}, ZAZAVO_FESeekIFrameAndGetPts(nullptr, 123));
    EXPECT_EQ(1, ZAZAVO_FEBackwardIFrame(nullptr, &frame, &frame));
    EXPECT_EQ(1, ZAZAVO_FEForwardIFrame(nullptr, &frame, &frame));
    EXPECT_EQ(1, ZAZAVO_FEGetVideoParam(nullptr, &video));
    EXPECT_EQ(1, ZAZAVO_FEGetAudioParam(nullptr, &audio));
    EXPECT_EQ(1, ZAZAVO_FEGetWaveFormat(nullptr, &wave, &e1, &e2, &e3));
    EXPECT_EQ(1, ZAZAVO_FEGetFileInfo(nullptr, &info));
    EXPECT_EQ(1, ZAZAVO_FEGetTerminalInfo(nullptr, &terminal));
    EXPECT_EQ(1, ZAZAVO_FEGetIOName(nullptr, &ioName));
    EXPECT_EQ(1, ZAZAVO_FEGetEncryptInfo(nullptr, &encrypt));
    EXPECT_EQ(1, ZAZAVO_HasGPS(nullptr));
    EXPECT_EQ(1, ZAZAVO_HasWaterMark(nullptr));
    EXPECT_EQ(1, ZAZAVO_GetWaterMarkKeyUser(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, ZAZAVO_FEOpenFile(nullptr, 0, 0, 0, 0, &handle));

    EXPECT_EQ(0, std::memcmp(&frame, &untouched, sizeof frame));
    EXPECT_EQ(0u, video.nWidth);
    EXPECT_EQ(0u, wave.wFormatTag);
    EXPECT_EQ(9u, e1);
    EXPECT_EQ(reinterpret_cast<ZAZAVO_HANDLE>(0x1234), handle);
}

TEST(ReaderExportsDispatch, OperationsAndResultsPassThrough) {
    AdoptedFake fake;
    FakeReader& reader = *fake.pReader;
    FrameInfo frame{};
    EXPECT_EQ(7, ZAZAVO_FESeekBegin(fake.hFile));
    EXPECT_EQ(5, ZAZAVO_FESeekIFrame(fake.hFile, 42));
    EXPECT_EQ(42u, reader.lastSeekTime);
    // The export passes 0 as the second argument of SeekIFrame.
    EXPECT_EQ(0, reader.lastSeekIgnored);
    EXPECT_EQ(int64_t{43}, ZAZAVO_FESeekIFrameAndGetPts(fake.hFile, 42));
    EXPECT_EQ(3, ZAZAVO_FEBackwardIFrame(fake.hFile, &frame, nullptr));
    EXPECT_EQ(4, ZAZAVO_FEForwardIFrame(fake.hFile, &frame, nullptr));
    // No frames are queued, so the fake's 1 comes back.
    EXPECT_EQ(1, ZAZAVO_FEReadFrame(fake.hFile, &frame, nullptr));
    EXPECT_EQ(0, ZAZAVO_HasGPS(fake.hFile));
    EXPECT_EQ(0, ZAZAVO_HasWaterMark(fake.hFile));

    int marker = 0;
    // The pointer reaches the reader, yet the export answers 1.
    EXPECT_EQ(1, ZAZAVO_GetWaterMarkKeyUser(fake.hFile, &marker, nullptr, nullptr));
    EXPECT_EQ(&marker, reader.keyUserArg);

    VideoParam video{};
    EXPECT_EQ(0, ZAZAVO_FEGetVideoParam(fake.hFile, &video));
    EXPECT_EQ(640u, video.nWidth);
    // For the video and audio parameters a null record still answers 0, unlike the records in the
    // next test.
    EXPECT_EQ(0, ZAZAVO_FEGetVideoParam(fake.hFile, nullptr));
    EXPECT_EQ(0, ZAZAVO_FEGetAudioParam(fake.hFile, nullptr));
}

TEST(ReaderExportsDispatch, NullRecordPointersAnswerOne) {
    AdoptedFake fake;
    WAVEFORMATEX wave{};
    uint32_t extra = 0;
    EXPECT_EQ(1, ZAZAVO_FEReadFrame(fake.hFile, nullptr, nullptr));
    EXPECT_EQ(1, ZAZAVO_FEBackwardIFrame(fake.hFile, nullptr, nullptr));
    EXPECT_EQ(1, ZAZAVO_FEForwardIFrame(fake.hFile, nullptr, nullptr));
    EXPECT_EQ(1, ZAZAVO_FEGetWaveFormat(fake.hFile, nullptr, &extra, &extra, &extra));
    // One null extra out of three is enough to refuse, and the wave record is left at 0.
    EXPECT_EQ(1, ZAZAVO_FEGetWaveFormat(fake.hFile, &wave, &extra, nullptr, &extra));
    EXPECT_EQ(0u, wave.wFormatTag);
    EXPECT_EQ(1, ZAZAVO_FEGetFileInfo(fake.hFile, nullptr));
    EXPECT_EQ(1, ZAZAVO_FEGetTerminalInfo(fake.hFile, nullptr));
    EXPECT_EQ(1, ZAZAVO_FEGetIOName(fake.hFile, nullptr));
    EXPECT_EQ(1, ZAZAVO_FEGetEncryptInfo(fake.hFile, nullptr));
}

TEST(ReaderExportsRecords, DefaultsOfANewReader) {
    AdoptedFake fake;
    FakeReader& reader = *fake.pReader;
    WAVEFORMATEX wave{};
    uint32_t e1 = 0, e2 = 0, e3 = 0;
    ASSERT_EQ(0, ZAZAVO_FEGetWaveFormat(fake.hFile, &wave, &e1, &e2, &e3));
    // A new reader describes 8000 Hz mono PCM, with extras 1280, 0 and 1.
    ExpectPcm8000Mono(wave);
    EXPECT_EQ(1280u, e1);
    EXPECT_EQ(0u, e2);
    EXPECT_EQ(1u, e3);

    OpenFileInfo info;
    // 0xFF in every byte, so the checks show the fields were written: 25 frames a second, start
    // time 0.
    std::memset(&info, 0xFF, sizeof info);
    ASSERT_EQ(0, ZAZAVO_FEGetFileInfo(fake.hFile, &info));
    EXPECT_EQ(25.0, double{info.dFrameRate});  // copied: the field is packed
    EXPECT_EQ(0u, uint64_t{info.nStartTime});

    TerminalInfo terminal;
    std::memset(&terminal, 0xFF, sizeof terminal);
    // Without m_bTerminalInfo the export answers 1 yet still copies the reader's record, equal to
    // a default one.
    EXPECT_EQ(1, ZAZAVO_FEGetTerminalInfo(fake.hFile, &terminal));
    EXPECT_EQ(TerminalInfo{}.data[0], terminal.data[0]);
    EXPECT_EQ(0, std::memcmp(&terminal, &reader.m_terminalInfo, sizeof terminal));

    IONameInfo ioName;
    std::memset(&ioName, 0xEE, sizeof ioName);
    // Without m_bIOName the export answers 1 and writes nothing, so the 0xEE fill stays.
    EXPECT_EQ(1, ZAZAVO_FEGetIOName(fake.hFile, &ioName));
    EXPECT_EQ(0xEE, ioName.data[0]);
    // Once the flag is set the record is copied: the marker at index 343 arrives and index 0 reads
    // 0.
    reader.m_bIOName = 1;
    reader.m_ioName.data[343] = 0x42;
    EXPECT_EQ(0, ZAZAVO_FEGetIOName(fake.hFile, &ioName));
    EXPECT_EQ(0x42, ioName.data[343]);
    EXPECT_EQ(0, ioName.data[0]);

    reader.m_bTerminalInfo = 1;
    EXPECT_EQ(0, ZAZAVO_FEGetTerminalInfo(fake.hFile, &terminal));

    EncryptInfo encrypt;
    std::memset(&encrypt, 0xFF, sizeof encrypt);
    // Answers 0 with no flag set, and bytes 0 and 31 come back 0.
    EXPECT_EQ(0, ZAZAVO_FEGetEncryptInfo(fake.hFile, &encrypt));
    EXPECT_EQ(0, encrypt.data[0]);
    EXPECT_EQ(0, encrypt.data[31]);
}

}  // namespace
