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

bool IsKeyFrame(const FrameInfo& frame) {
    return frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY || frame.nFrameType == ZAZAVO_FRAME_PICTURE_KEY;
}

}  // namespace

int CFileFLV::SeekDemuxer(int nStream, int64_t nTimestamp, int nFlags) {
    ++m_nSeeks;
    return av_seek_frame(m_pFormat.get(), nStream, nTimestamp, nFlags);
}

int CFileFLV::SeekBegin() {
    if (m_pFormat == nullptr) return 1;
    bool bMoved = false;
    if (CanSeekByByte()) {
        const bool bVideo = SeekDemuxer(m_nVideoIndex, 0, AVSEEK_FLAG_BYTE) >= 0;
        const bool bAudio = SeekDemuxer(m_nAudioIndex, 0, AVSEEK_FLAG_BYTE) >= 0;
        bMoved = bVideo || bAudio;
    } else {
        bMoved = Rewind();
    }
    if (!bMoved) return 1;
    m_nCurPos = m_fileInfo.nStartTime;
    return 0;
}

// A time of the frame-time domain in the video stream's time base.
int64_t CFileFLV::StreamTimeOf(uint64_t nTime) const {
    const int64_t nTarget =
        m_bRelativeTime != 0 ? static_cast<int64_t>(nTime - m_fileInfo.nStartTime) : static_cast<int64_t>(nTime);
    return av_rescale_q(nTarget, kMicroseconds, m_pFormat->streams[m_nVideoIndex]->time_base);
}

int CFileFLV::SeekIFrame(uint64_t nTime, int) {
    if (m_pFormat == nullptr || m_nVideoIndex < 0) return 1;
    if (SeekDemuxer(m_nVideoIndex, StreamTimeOf(nTime), 0) < 0) return 1;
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

// A key-frame step seeks ever further from the current position until the
// frame read after a seek is a key frame on the wanted side of it. The
// demuxer lands on the key frame at or after a probe, also for a probe before
// the first one, so the backward search stops once its probe has passed the
// earliest video frame (probing that time itself last); the forward search
// ends when a seek finds no later key frame, or at the latest once its probe
// is well past the end.
bool CFileFLV::PlanStep(FrameInfo* pFrame, bool bForward, StepPlan* pPlan) {
    const int64_t nOrigin = static_cast<int64_t>(m_nCurPos);
    if (nOrigin <= 0 || m_pFormat == nullptr || pFrame == nullptr) return false;
    const int64_t nEarliest = static_cast<int64_t>(m_nFirstVideoTime);
    // Well past the last frame when the duration is known; a key frame can only
    // be found before that.
    const int64_t nDurationUs = static_cast<int64_t>(m_fileInfo.nDuration) * 1000;
    const int64_t nLatest = nDurationUs > 0 ? nEarliest + 2 * nDurationUs + 1000000 : INT64_MAX;
    // Without a video stream the probe stays where it is.
    const int32_t nStep = m_nVideoIndex >= 0 ? StepSize() : 0;
    *pPlan = StepPlan{bForward, nOrigin, nEarliest, nLatest, nStep};
    return true;
}

// The probe of pass nPass (from 1), or false when the search has ended
// before that pass.
bool CFileFLV::ProbeOfPass(const StepPlan& plan, int nPass, int64_t* pProbe) const {
    if (nPass < 1 || nPass > kMaxStepPasses) return false;
    const int64_t nDistance = static_cast<int64_t>(nPass) * plan.nStep;
    if (plan.bForward) {
        int64_t nProbe = 0;
        if (__builtin_add_overflow(plan.nOrigin, nDistance, &nProbe) || nProbe > plan.nLatest) return false;
        *pProbe = nProbe;
        return true;
    }
    int64_t nProbe = plan.nOrigin - nDistance;
    const int64_t nPrevious = plan.nOrigin - (nDistance - plan.nStep);  // before the earliest frame is clamped
    if (nProbe < plan.nEarliest) {
        // Only the first probe before the earliest frame is made, at that frame.
        if (nPass > 1 && nPrevious < plan.nEarliest) return false;
        nProbe = plan.nEarliest;
    }
    // A pass whose probe was at or before zero was the last one.
    if (nPass > 1 && std::max(nPrevious, plan.nEarliest) <= 0) return false;
    *pProbe = nProbe;
    return true;
}

CFileFLV::PassOutcome CFileFLV::RunPass(const StepPlan& plan, int nPass, const FrameInfo& callerFrame,
                                        FrameInfo* pFrame, FrameInfo* pFrame2) {
    int64_t nProbe = 0;
    if (!ProbeOfPass(plan, nPass, &nProbe)) return PassOutcome::Ended;
    if (SeekIFrame(static_cast<uint64_t>(nProbe), 0) != 0) return PassOutcome::Ended;
    *pFrame = callerFrame;  // each pass reads into the record as the caller gave it
    if (ReadFrame(pFrame, pFrame2) != 0) return PassOutcome::Ended;
    const bool bKey = IsKeyFrame(*pFrame);
    const int64_t nTime = static_cast<int64_t>(pFrame->nTimeStamp);
    if (bKey && (plan.bForward ? nTime > plan.nOrigin : nTime < plan.nOrigin)) return PassOutcome::Found;
    return PassOutcome::Continue;
}

// Runs the passes from nFirstPass on, every one.
int CFileFLV::ProbeFrom(const StepPlan& plan, int nFirstPass, const FrameInfo& callerFrame, FrameInfo* pFrame,
                        FrameInfo* pFrame2) {
    for (int nPass = nFirstPass;; ++nPass) {
        const PassOutcome outcome = RunPass(plan, nPass, callerFrame, pFrame, pFrame2);
        if (outcome != PassOutcome::Continue) return outcome == PassOutcome::Found ? 0 : 1;
    }
}

int CFileFLV::StepIFrameByProbing(FrameInfo* pFrame, FrameInfo* pFrame2, bool bForward) {
    StepPlan plan{};
    if (!PlanStep(pFrame, bForward, &plan)) return 1;
    const FrameInfo callerFrame = *pFrame;
    return ProbeFrom(plan, 1, callerFrame, pFrame, pFrame2);
}

// The same search with the passes that cannot answer differently left out.
// A seek lands on an entry of the demuxer's index of key frames, and every
// pass whose probe lands on the same entry reads the same frame: after a pass
// that went on, the search moves straight to the first pass whose probe lands
// on another entry. A step thus takes a pass or two per key frame it passes,
// not one per 200 microseconds.
int CFileFLV::StepIFrame(FrameInfo* pFrame, FrameInfo* pFrame2, bool bForward) {
    StepPlan plan{};
    if (!PlanStep(pFrame, bForward, &plan)) return 1;
    const FrameInfo callerFrame = *pFrame;
    int nLastRun = 0;
    for (int nPass = 1;;) {
        const PassOutcome outcome = RunPass(plan, nPass, callerFrame, pFrame, pFrame2);
        if (outcome == PassOutcome::Found) return 0;
        if (outcome == PassOutcome::Ended) {
            // What the reader holds after a search that found nothing comes
            // from its last pass (a frame without a time of its own takes the
            // probe's): a pass left out just before this one is run after all.
            if (nPass - 1 == nLastRun) return 1;
            return ProbeFrom(plan, nPass - 1, callerFrame, pFrame, pFrame2);
        }
        nLastRun = nPass;
        // Only a pass that read the key frame it landed on vouches for the
        // passes that land there too: the first read after a failed seek, say,
        // can give another frame.
        nPass = IsKeyFrame(*pFrame) ? NextPassElsewhere(plan, nPass) : nPass + 1;
    }
}

// The first pass after nPass whose probe lands on another index entry than
// that of nPass, or where the search ends; nPass + 1 when the index does not
// hold the entry.
int CFileFLV::NextPassElsewhere(const StepPlan& plan, int nPass) {
    int64_t nProbe = 0;
    if (m_nVideoIndex < 0 || !ProbeOfPass(plan, nPass, &nProbe)) return nPass + 1;
    AVStream* pStream = m_pFormat->streams[m_nVideoIndex];
    const AVIndexEntry* pLanded = avformat_index_get_entry_from_timestamp(pStream, StreamTimeOf(nProbe), 0);
    if (pLanded == nullptr) return nPass + 1;
    if (plan.bForward) return FirstPassBeyond(plan, nPass, pLanded->timestamp);
    // Backward, a probe lands elsewhere once it is at or before the entry before.
    const AVIndexEntry* pBefore =
        pLanded->timestamp > INT64_MIN
            ? avformat_index_get_entry_from_timestamp(pStream, pLanded->timestamp - 1, AVSEEK_FLAG_BACKWARD)
            : nullptr;
    return FirstPassBeyond(plan, nPass, pBefore != nullptr ? pBefore->timestamp : INT64_MIN);
}

// The first pass after nAfterPass that ends the search or whose probe, in the
// stream's time base, is beyond nBound: above it forward, at or below it
// backward. Probes move away from the origin pass by pass, so the passes
// can be bisected.
int CFileFLV::FirstPassBeyond(const StepPlan& plan, int nAfterPass, int64_t nBound) const {
    const auto beyond = [&](int nPass) {
        int64_t nProbe = 0;
        if (!ProbeOfPass(plan, nPass, &nProbe)) return true;
        const int64_t nTime = StreamTimeOf(static_cast<uint64_t>(nProbe));
        return plan.bForward ? nTime > nBound : nTime <= nBound;
    };
    int nLow = nAfterPass + 1;       // the answer is at or after this pass
    int nHigh = kMaxStepPasses + 1;  // ... and at or before this one, which ends the search
    while (nLow < nHigh) {
        const int nMiddle = nLow + (nHigh - nLow) / 2;
        if (beyond(nMiddle)) {
            nHigh = nMiddle;
        } else {
            nLow = nMiddle + 1;
        }
    }
    return nLow;
}
