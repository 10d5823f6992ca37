#include "reader/media_span.h"

#include <algorithm>
#include <limits>

namespace {

// Video times kept to judge whether the packets come at even intervals.
constexpr size_t kMostVideoTimes = 4096;
// Stated and measured durations agree within a tenth of the span and at most
// a second; the stated one may pass the packets' end by a frame at most (a
// last packet's duration that its gap does not tell), never by what a cut
// took.
constexpr int64_t kMostDisagreementUs = 1000000;
constexpr int64_t kMostPastEndUs = 50000;

// Times and durations of damaged files may be anything FFmpeg's arithmetic
// gives (up to the 64-bit limits). They are held within these bounds, so
// that no sum or difference taken here can overflow; real recordings lie far
// inside them (2^60 microseconds are 36,000 years).
constexpr int64_t kMostTimeUs = int64_t{1} << 60;
// Clocks further apart than this are not one clock (FFmpeg takes a time a
// minute below the first for one past its wrap for the same reason), and a
// fall of more than kLeastStepBackUs between two packets of a stream is no
// reordering of frames.
constexpr int64_t kMostClockApartUs = 60000000;
constexpr int64_t kLeastStepBackUs = 1000000;

int64_t BoundedTime(int64_t nUs) { return std::clamp(nUs, -kMostTimeUs, kMostTimeUs); }

int32_t ClampMs(int64_t nUs) {
    const int64_t ms = nUs / 1000;
    if (ms < 0) return 0;
    if (ms > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(ms);
}

}  // namespace

void CMediaSpan::AddPacket(int nStream, bool bPlayedVideo, int64_t nTimeUs, int64_t nDurationUs, int64_t nDecodeUs) {
    nTimeUs = BoundedTime(nTimeUs);
    if (bPlayedVideo) m_nVideoStream = nStream;
    auto it =
        std::find_if(m_streams.begin(), m_streams.end(), [nStream](const Stream& s) { return s.nIndex == nStream; });
    const int64_t nDuration = std::clamp<int64_t>(nDurationUs, 0, kMostTimeUs);
    if (it == m_streams.end()) {
        m_streams.push_back(Stream{nStream, nTimeUs, nTimeUs, nDuration, nTimeUs, nTimeUs});
    } else {
        if (nTimeUs < it->nAddedUs - kLeastStepBackUs) m_bStepsBack = true;
        it->nAddedUs = nTimeUs;
        it->nFirstUs = std::min(it->nFirstUs, nTimeUs);
        if (nTimeUs > it->nLastUs) {
            it->nBeforeUs = it->nLastUs;
            it->nLastUs = nTimeUs;
            it->nDurationUs = nDuration;
        } else if (nTimeUs < it->nLastUs && (it->nBeforeUs == it->nLastUs || nTimeUs > it->nBeforeUs)) {
            it->nBeforeUs = nTimeUs;  // reordered frames: the second latest time
        }
    }
    if (!bPlayedVideo) return;
    nDecodeUs = BoundedTime(nDecodeUs);
    if (m_nVideoPackets == 0 || nDecodeUs < m_nVideoFirstUs) m_nVideoFirstUs = nDecodeUs;
    if (m_nVideoPackets == 0 || nDecodeUs > m_nVideoLastUs) m_nVideoLastUs = nDecodeUs;
    ++m_nVideoPackets;
    if (m_videoTimes.size() < kMostVideoTimes) m_videoTimes.push_back(nDecodeUs);
}

void CMediaSpan::NoteStart(int64_t nTimeUs) {
    nTimeUs = BoundedTime(nTimeUs);
    if (!m_bFirstKnown || nTimeUs < m_nFirstUs) m_nFirstUs = nTimeUs;
    m_bFirstKnown = true;
}

bool CMediaSpan::ClocksAgree(int64_t nAUs, int64_t nBUs) {
    const int64_t nA = BoundedTime(nAUs);
    const int64_t nB = BoundedTime(nBUs);
    return (nA > nB ? nA - nB : nB - nA) <= kMostClockApartUs;
}

bool CMediaSpan::HasStream(int nStream) const {
    return std::any_of(m_streams.begin(), m_streams.end(), [nStream](const Stream& s) { return s.nIndex == nStream; });
}

const CMediaSpan::Stream* CMediaSpan::VideoStream() const {
    const int nVideo = m_nVideoStream;
    const auto it =
        std::find_if(m_streams.begin(), m_streams.end(), [nVideo](const Stream& s) { return s.nIndex == nVideo; });
    return it != m_streams.end() ? &*it : nullptr;
}

bool CMediaSpan::Counts(const Stream& stream) const {
    const Stream* pVideo = VideoStream();
    return pVideo == nullptr || &stream == pVideo || ClocksAgree(stream.nLastUs, pVideo->nLastUs);
}

int64_t CMediaSpan::FirstUs() const {
    bool bAny = m_bFirstKnown;
    int64_t nFirst = m_nFirstUs;
    for (const Stream& s : m_streams) {
        if (!Counts(s) || (bAny && s.nFirstUs >= nFirst)) continue;
        nFirst = s.nFirstUs;
        bAny = true;
    }
    return bAny ? nFirst : 0;
}

int64_t CMediaSpan::EndUs() const {
    int64_t nEnd = FirstUs();
    for (const Stream& s : m_streams) {
        if (!Counts(s)) continue;
        const int64_t nDuration = s.nDurationUs > 0 ? s.nDurationUs : s.nLastUs - s.nBeforeUs;
        nEnd = std::max(nEnd, s.nLastUs + nDuration);
    }
    return nEnd;
}

bool CMediaSpan::StepsBack() const {
    if (m_bStepsBack) return true;
    return HasPackets() && m_bFirstKnown && std::all_of(m_streams.begin(), m_streams.end(), [this](const Stream& s) {
               return !Counts(s) || s.nLastUs < m_nFirstUs;
           });
}

int64_t CMediaSpan::SpanUs() const { return HasPackets() ? EndUs() - FirstUs() : 0; }

double CMediaSpan::VideoRate(size_t nMinPackets) const {
    if (m_nVideoPackets < std::max<size_t>(nMinPackets, 2) || m_nVideoLastUs <= m_nVideoFirstUs) return 0.0;
    return static_cast<double>(m_nVideoPackets - 1) * 1000000.0 / static_cast<double>(m_nVideoLastUs - m_nVideoFirstUs);
}

bool CMediaSpan::VideoIsEven() const {
    int64_t nShortest = 0;
    int64_t nLongest = 0;
    return VideoGaps(&nShortest, &nLongest) && nShortest > 0 && nLongest * 2 <= nShortest * 3;
}

bool CMediaSpan::VideoGaps(int64_t* pShortestUs, int64_t* pLongestUs) const {
    if (m_videoTimes.size() < 2) return false;
    std::vector<int64_t> times = m_videoTimes;
    std::sort(times.begin(), times.end());
    int64_t nShortest = std::numeric_limits<int64_t>::max();
    int64_t nLongest = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        nShortest = std::min(nShortest, times[i] - times[i - 1]);
        nLongest = std::max(nLongest, times[i] - times[i - 1]);
    }
    *pShortestUs = nShortest;
    *pLongestUs = nLongest;
    return true;
}

int32_t ReportedDurationMs(int64_t nStatedUs, const CMediaSpan& span) {
    if (!span.HasPackets()) return 0;
    const int64_t nSpanUs = span.SpanUs();
    if (nStatedUs <= 0) return ClampMs(nSpanUs);
    const int64_t nAllowedUs = std::min(kMostDisagreementUs, nSpanUs / 10);
    const int64_t nFromZeroUs = std::max(nSpanUs, span.EndUs());
    const bool bAgrees = nStatedUs >= nSpanUs - nAllowedUs && nStatedUs <= nSpanUs + nAllowedUs &&
                         nStatedUs <= nFromZeroUs + kMostPastEndUs;
    return ClampMs(bAgrees ? nStatedUs : nSpanUs);
}

bool MayStepBack(int64_t nStatedUs, const CMediaSpan& span) {
    if (!span.HasPackets()) return false;
    return span.StepsBack() || (nStatedUs > 0 && int64_t{ReportedDurationMs(nStatedUs, span)} < nStatedUs / 1000);
}
