// Reading recordings from memory: the fuzzer's bytes go straight to the
// reader (no file, no table of readers) through both openings, the one for
// play and the one for the information, and the reader plays them: to the
// end, from the start again, from the middle with a key-frame step each way.
// Every answer is 0 or 1 and every delivered frame keeps the frame rules.
// Where the information read from the FLV tags alone answers, it is the
// information opening's answer; where the opening for play opens, the
// information opening opens too and reports what it reports (openings.h).
// The mutator knows FLV (fuzz/flv_mutator.h).
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "fuzz/flv_mutator.h"
#include "fuzz/frame_check.h"
#include "fuzz/openings.h"
#include "fuzz/step_check.h"
#include "reader/file_flv.h"
#include "reader/flv/flv_tag_info.h"
#include "reader/input/memory_source.h"

DZO_FLV_MUTATOR()

namespace {

// A name that gives the recording a start time and a channel.
constexpr const char* kName = "02_1_0_0_2020010112300500.flv";
// Far more frames than a few KiB hold, yet a bound on a file that never ends.
constexpr int kMaxReads = 2000;

std::unique_ptr<CInputSource> SourceOf(const uint8_t* pData, size_t nSize) {
    return std::make_unique<CMemorySource>(std::vector<uint8_t>(pData, pData + nSize));
}

// The key frames' times as reading met them: whether they ever repeat or
// fall back (a clock stepped back by less than the joins take up).
struct KeyTimes {
    bool bAny = false;
    uint64_t nLast = 0;
    bool bFallBack = false;
};

bool Read(CFileFLV* pReader, KeyTimes* pKeys) {
    FrameInfo frame{};
    const int nResult = pReader->ReadFrame(&frame, nullptr);
    FUZZ_CHECK(nResult == 0 || nResult == 1);
    if (nResult != 0) return false;
    CheckDeliveredFrame(frame);
    const uint64_t nTime = frame.nTimeStamp;
    if (pKeys != nullptr && IsKeyFrame(frame) && frame.nDataLen > 0) {
        if (pKeys->bAny && nTime <= pKeys->nLast) pKeys->bFallBack = true;
        pKeys->bAny = true;
        pKeys->nLast = nTime;
    }
    return true;
}

void ReadUpTo(CFileFLV* pReader, int nMax, KeyTimes* pKeys = nullptr) {
    for (int i = 0; i < nMax && Read(pReader, pKeys); ++i) {
    }
}

// Every seek costs FFmpeg's parser a fresh context of about half a MiB,
// zeroed, which AddressSanitizer maps anew; the key-frame navigator seeks a
// few times for a seek by time and a step. So one input in four (picked by
// its size) seeks to the middle and steps a few times each way; the others
// read through, rewind and read again.
// Those inputs go to two readers opened afresh, one of which steps by
// reading alone; both take the same calls (step_check.h). Where two key
// frames may share a time (their times fell back), a step by time may land
// on either: there the two readers' frames need only the same time and type.
void Play(CFileFLV* pReader, const uint8_t* pData, size_t nSize) {
    KeyTimes keyTimes;
    ReadUpTo(pReader, kMaxReads, &keyTimes);
    FUZZ_CHECK(pReader->SeekBegin() <= 1);
    ReadUpTo(pReader, 4);
    if (nSize % 4 != 0) return;
    static CFileFLV fast;
    static CFileFLV plain;
    plain.TurnFastStepsOff();
    FUZZ_CHECK(fast.Open(SourceOf(pData, nSize), kName, 1) == 0);
    FUZZ_CHECK(plain.Open(SourceOf(pData, nSize), kName, 1) == 0);
    const OpenFileInfo& info = fast.m_fileInfo;
    const uint64_t nSpan = info.nEndTime > info.nStartTime ? info.nEndTime - info.nStartTime : 0;
    const int nSeek = fast.SeekIFrame(info.nStartTime + nSpan / 2, 0);
    FUZZ_CHECK(nSeek <= 1);
    FUZZ_CHECK(plain.SeekIFrame(info.nStartTime + nSpan / 2, 0) == nSeek);
    using Call = StepCall;
    const std::vector<uint64_t> keys =
        CheckStepsAgree(&fast, &plain, keyTimes.bFallBack ? StepMatch::TimeAndType : StepMatch::Bytes,
                        {Call::Read, Call::Read, Call::Forward, Call::Forward, Call::Backward, Call::Read,
                         Call::Backward, Call::Backward, Call::Forward});
    for (const uint64_t nKey : keys) CheckSeekToKey(&plain, nKey);
    FUZZ_CHECK(fast.Close() == 0);
    FUZZ_CHECK(plain.Close() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    // One reader for play, kept across inputs as the table keeps a reader
    // across openings: its frame buffer is allocated once.
    static CFileFLV reader;
    CFileFLV infoReader{CFileFLV::InfoOnly{}};
    const int nInfo = infoReader.OpenForInfo(SourceOf(pData, nSize), kName, 1);
    FUZZ_CHECK(nInfo == 0 || nInfo == 1);
    if (nInfo == 0) FUZZ_CHECK(infoReader.m_fileInfo.nDuration >= 0);
    if (reader.Open(SourceOf(pData, nSize), kName, 1) == 0) {
        FUZZ_CHECK(reader.IsOpen());
        CheckOpeningsAgree(&reader, nInfo == 0 ? &infoReader : nullptr);
        Play(&reader, pData, nSize);
        FUZZ_CHECK(reader.Close() == 0);
    } else if (nInfo == 0) {
        PrintOpening("info", &infoReader);
        FUZZ_CHECK(!"a file whose information opens opens for play");
    }
    // Where the FLV tags alone answer, they answer as the demuxer does.
    CReadOnceSource tagSource(SourceOf(pData, nSize), kMostFlvInfoBytes);
    OpenFileInfo tagInfo{};
    if (ReadFlvInfoFromTags(&tagSource, kName, 1, &tagInfo) == FlvTagInfoAnswer::Answered) {
        FUZZ_CHECK(nInfo == 0);
        if (std::memcmp(&tagInfo, &infoReader.m_fileInfo, sizeof tagInfo) != 0) {
            PrintFileInfo("tags", tagInfo);
            PrintOpening("info", &infoReader);
            FUZZ_CHECK(!"the information from the tags is the information opening's");
        }
    }
    return 0;
}
