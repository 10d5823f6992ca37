// Seeking: back to the start, to a key frame by time, and key-frame steps.
#include <algorithm>
#include <cmath>

#include "reader/file_flv.h"

namespace {

constexpr AVRational kMicroseconds = {1, 1000000};
// The probe of a key-frame step moves by at least this many microseconds, so
// a stream with a coarse time base cannot make a step crawl.
constexpr int32_t kMinStepUs = 200;
// Passes of one key-frame step before it gives up: at 200 microseconds a
// pass this covers key-frame intervals of 10 seconds.
constexpr int kMaxStepPasses = 50000;

}  // namespace

int CFileFLV::SeekBegin() {
    if (m_pFormat == nullptr) return 1;
    bool bMoved = false;
    if (CanSeekByByte()) {
        const bool bVideo = av_seek_frame(m_pFormat.get(), m_nVideoIndex, 0, AVSEEK_FLAG_BYTE) >= 0;
        const bool bAudio = av_seek_frame(m_pFormat.get(), m_nAudioIndex, 0, AVSEEK_FLAG_BYTE) >= 0;
        bMoved = bVideo || bAudio;
    } else {
        bMoved = Rewind();
    }
    if (!bMoved) return 1;
    m_nCurPos = m_fileInfo.nStartTime;
    return 0;
}

int CFileFLV::SeekIFrame(uint64_t nTime, int) {
    if (m_pFormat == nullptr || m_nVideoIndex < 0) return 1;
    const int64_t nTarget =
        m_bRelativeTime != 0 ? static_cast<int64_t>(nTime - m_fileInfo.nStartTime) : static_cast<int64_t>(nTime);
    const AVStream* pStream = m_pFormat->streams[m_nVideoIndex];
    const int64_t nStreamTime = av_rescale_q(nTarget, kMicroseconds, pStream->time_base);
    if (av_seek_frame(m_pFormat.get(), m_nVideoIndex, nStreamTime, 0) < 0) return 1;
    m_nCurPos = nTime;
    return 0;
}

int64_t CFileFLV::SeekIFrameAndGetPts(int64_t nTime) {
    return SeekIFrame(static_cast<uint64_t>(nTime), 0) == 0 ? nTime : 0;
}

int CFileFLV::BackwardIFrame(FrameInfo* pFrame, FrameInfo* pFrame2) { return StepIFrame(pFrame, pFrame2, false); }

int CFileFLV::ForwardIFrame(FrameInfo* pFrame, FrameInfo* pFrame2) { return StepIFrame(pFrame, pFrame2, true); }

// Five frame intervals in the video stream's time base, added to the
// microsecond probe as the plain number it is (200 for FLV at 25 fps).
int32_t CFileFLV::StepSize() {
    VideoParam video{};
    GetVideoParam(&video);
    const double dFps = (video.dFrameRate > 0.0 && video.dFrameRate < 50.0) ? video.dFrameRate : 25.0;
    const int nFps = std::max(1, static_cast<int>(std::trunc(dFps)));
    const AVStream* pStream = m_pFormat->streams[m_nVideoIndex];
    const int64_t nStep = av_rescale_q(5, AVRational{1, nFps}, pStream->time_base);
    return static_cast<int32_t>(std::clamp<int64_t>(nStep, kMinStepUs, INT32_MAX));
}

// Seeks ever further from the current position until the frame read after a
// seek is a key frame on the wanted side of it. The demuxer lands on the key
// frame at or after a probe, also for a probe before the first one, so the
// backward search stops once its probe has passed the earliest video frame
// (probing that time itself last); the forward search ends when a seek finds
// no later key frame, or at the latest once its probe is well past the end.
int CFileFLV::StepIFrame(FrameInfo* pFrame, FrameInfo* pFrame2, bool bForward) {
    const int64_t nOrigin = static_cast<int64_t>(m_nCurPos);
    if (nOrigin <= 0 || m_pFormat == nullptr || pFrame == nullptr) return 1;
    const int64_t nEarliest = static_cast<int64_t>(m_nFirstVideoTime);
    // Well past the last frame when the duration is known; a key frame can only
    // be found before that.
    const int64_t nDurationUs = static_cast<int64_t>(m_fileInfo.nDuration) * 1000;
    const int64_t nLatest = nDurationUs > 0 ? nEarliest + 2 * nDurationUs + 1000000 : INT64_MAX;
    const FrameInfo callerFrame = *pFrame;
    int64_t nProbe = nOrigin;
    bool bAtEarliest = false;
    for (int nPass = 0; nPass < kMaxStepPasses; ++nPass) {
        if (m_nVideoIndex >= 0) nProbe += bForward ? StepSize() : -StepSize();
        if (!bForward && nProbe < nEarliest) {
            if (bAtEarliest) return 1;
            nProbe = nEarliest;
            bAtEarliest = true;
        }
        if (bForward && nProbe > nLatest) return 1;
        int nResult = SeekIFrame(static_cast<uint64_t>(nProbe), 0);
        if (nResult != 0) return nResult;
        *pFrame = callerFrame;  // each pass reads into the record as the caller gave it
        nResult = ReadFrame(pFrame, pFrame2);
        if (nResult != 0) return nResult;
        const bool bKey =
            pFrame->nFrameType == ZAZAVO_FRAME_VIDEO_KEY || pFrame->nFrameType == ZAZAVO_FRAME_PICTURE_KEY;
        const int64_t nTime = static_cast<int64_t>(pFrame->nTimeStamp);
        if (bKey && (bForward ? nTime > nOrigin : nTime < nOrigin)) return 0;
        if (nProbe <= 0) return 1;
    }
    return 1;
}
