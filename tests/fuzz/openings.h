// The information opening against the opening for play: a file that opens
// for play opens for its information too, with the same codec, start,
// channel and frame rates, and a duration within kDurationSlackMs of the
// play opening's. The picture size is left out: no host sees an
// information opening's (the file information holds none), it has no
// decoder to learn an H.265 stream's, and where a later sequence header
// changes the size, the full analysis of the play opening reports the
// later size as FFmpeg's own tools do, the first packets the first.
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

inline void PrintFileInfo(const char* szWhich, const OpenFileInfo& info) {
    std::fprintf(stderr, "%s: duration %d start %llu end %llu chn %d named %d file rate %a\n", szWhich, info.nDuration,
                 static_cast<unsigned long long>(info.nStartTime), static_cast<unsigned long long>(info.nEndTime),
                 info.nChn, info.bNameParsed, info.dFrameRate);
}

inline void PrintOpening(const char* szWhich, CFileFLV* pReader) {
    VideoParam video{};
    pReader->GetVideoParam(&video);
    const OpenFileInfo& info = pReader->m_fileInfo;
    std::fprintf(stderr, "%s: %ux%u %s rate %a duration %d start %llu end %llu chn %d named %d file rate %a\n", szWhich,
                 video.nWidth, video.nHeight, video.szCodec, video.dFrameRate, info.nDuration,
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
    return std::strcmp(play.szCodec, info.szCodec) == 0 && play.dFrameRate == info.dFrameRate &&
           a.dFrameRate == b.dFrameRate && a.nChn == b.nChn && a.bNameParsed == b.bNameParsed &&
           a.nStartTime == b.nStartTime && nGap <= kDurationSlackMs && -nGap <= kDurationSlackMs;
}

// pInfo: the information opening of the same bytes, nullptr when it failed.
inline void CheckOpeningsAgree(CFileFLV* pPlay, CFileFLV* pInfo) {
    if (pInfo != nullptr && OpeningsAgree(pPlay, pInfo)) return;
    PrintOpening("play", pPlay);
    if (pInfo != nullptr) PrintOpening("info", pInfo);
    FUZZ_CHECK(!"the information opening answers as the opening for play");
}
