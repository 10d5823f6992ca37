// The information opening against the opening for play: a file that opens
// for play opens for its information too, with the same streams, start,
// channel and frame rate, and a duration within kDurationSlackMs of the
// play opening's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "duruzuruz_ova.h"
#include "fuzz/fuzz_text.h"
#include "reader/file_flv.h"

// Both openings measure the duration from the same packets of the same
// bytes; a difference is a fault, not rounding.
constexpr int32_t kDurationSlackMs = 0;

inline void PrintOpening(const char* szWhich, CFileFLV* pReader) {
    VideoParam video{};
    pReader->GetVideoParam(&video);
    const OpenFileInfo& info = pReader->m_fileInfo;
    std::fprintf(stderr, "%s: %ux%u %s rate %.6f duration %d start %llu end %llu chn %d named %d file rate %.6f\n",
                 szWhich, video.nWidth, video.nHeight, video.szCodec, video.dFrameRate, info.nDuration,
                 static_cast<unsigned long long>(info.nStartTime), static_cast<unsigned long long>(info.nEndTime),
                 info.nChn, info.bNameParsed, info.dFrameRate);
}

inline bool OpeningsAgree(CFileFLV* pPlay, CFileFLV* pInfo) {
    VideoParam play{};
    VideoParam info{};
    pPlay->GetVideoParam(&play);
    pInfo->GetVideoParam(&info);
    const OpenFileInfo& a = pPlay->m_fileInfo;
    const OpenFileInfo& b = pInfo->m_fileInfo;
    const int64_t nGap = int64_t{a.nDuration} - b.nDuration;
    return play.nWidth == info.nWidth && play.nHeight == info.nHeight && std::strcmp(play.szCodec, info.szCodec) == 0 &&
           play.dFrameRate == info.dFrameRate && a.dFrameRate == b.dFrameRate && a.nChn == b.nChn &&
           a.bNameParsed == b.bNameParsed && a.nStartTime == b.nStartTime && nGap <= kDurationSlackMs &&
           -nGap <= kDurationSlackMs;
}

// pInfo: the information opening of the same bytes, nullptr when it failed.
inline void CheckOpeningsAgree(CFileFLV* pPlay, CFileFLV* pInfo) {
    if (pInfo != nullptr && OpeningsAgree(pPlay, pInfo)) return;
    PrintOpening("play", pPlay);
    if (pInfo != nullptr) PrintOpening("info", pInfo);
    FUZZ_CHECK(!"the information opening answers as the opening for play");
}
