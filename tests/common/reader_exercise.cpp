/*
 * Drives the reader's exported calls on one file and records the first broken rule instead of
 * stopping, so a fuzzer or test can inspect fault() afterwards. Every frame read goes through
 * ReadOnce. ReadOnce hands the call a zeroed first record and a second record filled with a marker
 * byte, then checks the answer, that the second record is still untouched, and the first frame's
 * payload. Open stores the handle that the other steps share, and Close clears it. PlayThrough
 * chains the steps in one fixed order.
 */
#include "common/reader_exercise.h"

#include <cstring>

namespace {

// The fill byte for the second frame record; any other byte found there afterwards means the
// reader wrote to it.
constexpr uint8_t kUntouched = 0xA5;
// A handle value set before the open, so a failed open that writes anything to the handle, null
// included, is caught.
const ZAZAVO_HANDLE kNoHandle = reinterpret_cast<ZAZAVO_HANDLE>(uintptr_t{0x5A5A5A5A});

bool IsResult(int nResult) { return nResult == 0 || nResult == 1; }

bool IsUntouched(const FrameInfo& frame) {
    const auto* pBytes = reinterpret_cast<const uint8_t*>(&frame);
    for (size_t i = 0; i < sizeof frame; ++i) {
        if (pBytes[i] != kUntouched) return false;
    }
    return true;
}

}  // namespace

void ReaderExercise::Fail(const std::string& what) {
    // Only the first fault is kept, so fault() names the earliest rule that broke.
    if (fault_.empty()) fault_ = what;
}

void ReaderExercise::CheckFrame(const char* szWhat, const FrameInfo& frame) {
    if (frame.nFrameType > ZAZAVO_FRAME_PICTURE) Fail(std::string(szWhat) + ": unknown frame type");
    if (frame.pData == nullptr) {
        if (frame.nDataLen != 0) Fail(std::string(szWhat) + ": length without data");
        return;
    }
    // volatile keeps the compiler from removing this loop, so every byte is really read and an
    // overrun past the reader's buffer shows under AddressSanitizer.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < frame.nDataLen; ++i) sum = static_cast<uint8_t>(sum + frame.pData[i]);
    (void)sum;
    if (frame.nFrameType >= ZAZAVO_FRAME_PICTURE_KEY) {
        // A 640 by 480 picture must be 307200 + 153600 = 460800 bytes. The product is widened to
        // 64 bits before it is multiplied.
        const uint64_t nLuma = static_cast<uint64_t>(frame.nWidth) * frame.nHeight;
        if (frame.nDataLen != nLuma + nLuma / 2) Fail(std::string(szWhat) + ": picture length is not w*h*3/2");
    }
}

template <typename Operation>
int ReaderExercise::ReadOnce(const char* szWhat, Operation operation) {
    FrameInfo frame{};
    FrameInfo second;
    std::memset(&second, kUntouched, sizeof second);
    // Any answer other than 0 or 1 is a fault, and only a 0 answer has a frame to check.
    const int nResult = operation(&frame, &second);
    if (!IsResult(nResult)) Fail(std::string(szWhat) + ": answer " + std::to_string(nResult));
    if (!IsUntouched(second)) Fail(std::string(szWhat) + ": second record written");
    if (nResult == 0) CheckFrame(szWhat, frame);
    return nResult;
}

bool ReaderExercise::Open(const std::string& path, int nChn) {
    ZAZAVO_HANDLE handle = kNoHandle;
    const int nResult = ZAZAVO_FEOpenFile(path.c_str(), nChn, 0, 0, 0, &handle);
    if (!IsResult(nResult)) Fail("open: answer " + std::to_string(nResult));
    if (nResult != 0) {
        // A failed open must leave the handle as it was, and handle_ is cleared so later steps see
        // no open file.
        if (handle != kNoHandle) Fail("open: failed open wrote the handle");
        handle_ = nullptr;
        return false;
    }
    // A success with a null or unchanged handle is a fault, but the handle is kept all the same.
    if (handle == nullptr || handle == kNoHandle) Fail("open: no handle");
    handle_ = handle;
    return true;
}

int ReaderExercise::Read(int nMaxReads) {
    int nFrames = 0;
    ZAZAVO_HANDLE handle = handle_;
    while (nFrames < nMaxReads &&
           ReadOnce("read", [handle](FrameInfo* f, FrameInfo* s) { return ZAZAVO_FEReadFrame(handle, f, s); }) == 0) {
        ++nFrames;
    }
    return nFrames;
}

void ReaderExercise::ReadRecords() {
    VideoParam video{};
    if (ZAZAVO_FEGetVideoParam(handle_, &video) != 0) Fail("video parameters failed");
    // The last byte of the fixed-size codec field must be NUL, or a caller reading it as a string
    // would run past it.
    if (video.szCodec[sizeof video.szCodec - 1] != '\0') Fail("codec name not terminated");
    AudioParam audio{};
    if (ZAZAVO_FEGetAudioParam(handle_, &audio) != 0) Fail("audio parameters failed");
    WAVEFORMATEX format{};
    uint32_t extra[3] = {};
    if (ZAZAVO_FEGetWaveFormat(handle_, &format, &extra[0], &extra[1], &extra[2]) != 0) Fail("wave format failed");
    OpenFileInfo info{};
    if (ZAZAVO_FEGetFileInfo(handle_, &info) != 0) Fail("file information failed");
    if (info.nDuration < 0) Fail("negative duration");
    TerminalInfo terminal{};
    // These two exports may answer 0 or 1; the other exports here must answer 0.
    if (!IsResult(ZAZAVO_FEGetTerminalInfo(handle_, &terminal))) Fail("terminal information answer");
    IONameInfo ioName{};
    if (!IsResult(ZAZAVO_FEGetIOName(handle_, &ioName))) Fail("input names answer");
    EncryptInfo encrypt{};
    if (ZAZAVO_FEGetEncryptInfo(handle_, &encrypt) != 0) Fail("encryption information failed");
    if (!IsResult(ZAZAVO_HasGPS(handle_)) || !IsResult(ZAZAVO_HasWaterMark(handle_))) Fail("flag answer");
}

bool ReaderExercise::SeekTo(double dFraction) {
    OpenFileInfo info{};
    ZAZAVO_FEGetFileInfo(handle_, &info);
    const uint64_t nStart = info.nStartTime;
    // A file whose end is not after its start gets a span of 0, so every fraction seeks to the
    // start. With start 1000 and end 3000, a fraction of 0.5 seeks to 2000 and 1.5 seeks to 4000.
    const uint64_t nSpan = info.nEndTime > nStart ? info.nEndTime - nStart : 0;
    const uint64_t nTime = nStart + static_cast<uint64_t>(static_cast<double>(nSpan) * dFraction);
    const int nResult = ZAZAVO_FESeekIFrame(handle_, nTime);
    if (!IsResult(nResult)) Fail("seek: answer " + std::to_string(nResult));
    const int64_t nPts = ZAZAVO_FESeekIFrameAndGetPts(handle_, static_cast<int64_t>(nTime));
    // The seek that returns a time must answer the time asked for, or 0.
    if (nPts != static_cast<int64_t>(nTime) && nPts != 0) Fail("seek with time: answer " + std::to_string(nPts));
    return nResult == 0;
}

bool ReaderExercise::SeekBegin() {
    const int nResult = ZAZAVO_FESeekBegin(handle_);
    if (!IsResult(nResult)) Fail("rewind: answer " + std::to_string(nResult));
    return nResult == 0;
}

void ReaderExercise::Step(bool bForward, int nSteps) {
    ZAZAVO_HANDLE handle = handle_;
    for (int i = 0; i < nSteps; ++i) {
        const int nResult =
            ReadOnce(bForward ? "forward step" : "backward step", [handle, bForward](FrameInfo* f, FrameInfo* s) {
                return bForward ? ZAZAVO_FEForwardIFrame(handle, f, s) : ZAZAVO_FEBackwardIFrame(handle, f, s);
            });
        // A failed step ends the run, so stepping past either end costs one call.
        if (nResult != 0) break;
    }
}

void ReaderExercise::Close() {
    // Closing twice, or closing after a failed open, does nothing.
    if (handle_ == nullptr) return;
    if (ZAZAVO_FECloseFile(handle_) != 0) Fail("close failed");
    handle_ = nullptr;
}

void ReaderExercise::PlayThrough(const std::string& path, int nMaxReads, int nSteps) {
    // A failed open is an answer, so the run simply stops, with nothing to close.
    if (!Open(path)) return;
    ReadRecords();
    Read(nMaxReads);
    SeekBegin();
    // A few reads follow the rewind, so the start is read again.
    Read(4);
    // A step back costs a probe per 200 microseconds to the key frame before,
    // so only the one from the middle goes far.
    SeekTo(0.5);
    Read(2);
    Step(true, nSteps);
    Step(false, nSteps);
    // From the start, a backward step has nothing to reach and must fail cleanly.
    SeekTo(0.0);
    Step(false, nSteps);  // nothing before the start
    Step(true, nSteps);
    // 1.5 seeks half a span past the end.
    SeekTo(1.5);
    Read(2);
    Step(true, nSteps);  // nothing after the end
    Close();
}
