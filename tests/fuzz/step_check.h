// Key-frame steps held against the answer they stand in for: a reader that
// steps with the FLV tag walk and the packet repeat, and one that steps by
// reading runs alone (CFileFLV::TurnFastStepsOff), take the same calls and
// must deliver the same frames, byte for byte. A key frame that a step
// reached is then sought by its time: the seek gives that key frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/frame_check.h"
#include "fuzz/fuzz_text.h"
#include "reader/file_flv.h"

enum class StepCall { Read, Forward, Backward };

struct StepAnswer {
    int nResult = 1;
    FrameInfo frame{};
    uint64_t nHash = 0;
};

inline StepAnswer CallReader(CFileFLV* pReader, StepCall call) {
    StepAnswer answer;
    switch (call) {
        case StepCall::Read:
            answer.nResult = pReader->ReadFrame(&answer.frame, nullptr);
            break;
        case StepCall::Forward:
            answer.nResult = pReader->ForwardIFrame(&answer.frame, nullptr);
            break;
        case StepCall::Backward:
            answer.nResult = pReader->BackwardIFrame(&answer.frame, nullptr);
            break;
    }
    FUZZ_CHECK(answer.nResult == 0 || answer.nResult == 1);
    if (answer.nResult != 0) return answer;
    CheckDeliveredFrame(answer.frame);
    if (call != StepCall::Read) FUZZ_CHECK(IsKeyFrame(answer.frame));
    // FNV-1a over the payload.
    answer.nHash = 14695981039346656037ULL;
    for (uint32_t i = 0; answer.frame.pData != nullptr && i < answer.frame.nDataLen; ++i) {
        answer.nHash = (answer.nHash ^ answer.frame.pData[i]) * 1099511628211ULL;
    }
    return answer;
}

// How closely two answers must match: byte for byte, or (where two key
// frames may share a time) in time and type.
enum class StepMatch { Bytes, TimeAndType };

inline bool SameAnswer(const StepAnswer& a, const StepAnswer& b, StepMatch match) {
    if (a.nResult != b.nResult) return false;
    if (a.nResult != 0) return true;
    const bool bTimeAndType = a.frame.nTimeStamp == b.frame.nTimeStamp && a.frame.nFrameType == b.frame.nFrameType;
    if (match == StepMatch::TimeAndType) return bTimeAndType;
    return bTimeAndType && a.frame.nDataLen == b.frame.nDataLen && a.frame.nWidth == b.frame.nWidth &&
           a.frame.nHeight == b.frame.nHeight && a.nHash == b.nHash;
}

inline void PrintAnswer(const char* szWhich, const StepAnswer& answer) {
    std::fprintf(stderr, "%s: %d time %llu type %u len %u %ux%u hash %016llx\n", szWhich, answer.nResult,
                 static_cast<unsigned long long>(answer.frame.nTimeStamp), answer.frame.nFrameType,
                 answer.frame.nDataLen, answer.frame.nWidth, answer.frame.nHeight,
                 static_cast<unsigned long long>(answer.nHash));
}

// Both readers were opened afresh on the same bytes and took the same calls
// since; the calls go to both. Answers the times of the key frames that steps reached.
inline std::vector<uint64_t> CheckStepsAgree(CFileFLV* pFast, CFileFLV* pPlain, StepMatch match,
                                             const std::vector<StepCall>& calls) {
    std::vector<uint64_t> keys;
    for (const StepCall call : calls) {
        const StepAnswer fast = CallReader(pFast, call);
        const StepAnswer plain = CallReader(pPlain, call);
        if (!SameAnswer(fast, plain, match)) {
            std::fprintf(stderr, "call %d\n", static_cast<int>(call));
            PrintAnswer("fast ", fast);
            PrintAnswer("plain", plain);
            FUZZ_CHECK(!"a step by the tag walk and the packet repeat gives what reading gives");
        }
        const uint64_t nTime = fast.frame.nTimeStamp;  // the record is packed
        if (call != StepCall::Read && fast.nResult == 0) keys.push_back(nTime);
    }
    return keys;
}

// A seek to the time of a key frame that a step reached delivers that key
// frame as its first video frame with a payload.
inline void CheckSeekToKey(CFileFLV* pReader, uint64_t nKey) {
    const int64_t nPts = pReader->SeekIFrameAndGetPts(static_cast<int64_t>(nKey));
    if (nPts != static_cast<int64_t>(nKey)) {
        std::fprintf(stderr, "seek to %llu gives %lld\n", static_cast<unsigned long long>(nKey),
                     static_cast<long long>(nPts));
        FUZZ_CHECK(!"a seek to a stepped key frame's time finds it");
    }
    for (int i = 0; i < 64; ++i) {
        const StepAnswer answer = CallReader(pReader, StepCall::Read);
        FUZZ_CHECK(answer.nResult == 0);
        if (!IsVideoFrame(answer.frame) || answer.frame.nDataLen == 0) continue;
        if (!IsKeyFrame(answer.frame) || answer.frame.nTimeStamp != nKey) {
            PrintAnswer("after seek", answer);
            FUZZ_CHECK(!"a seek to a stepped key frame's time delivers it");
        }
        return;
    }
}
