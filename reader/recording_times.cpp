#include "reader/recording_times.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/platform.h"
#include "reader/packet_intervals.h"
#include "support/rec_file_name.h"

namespace {

// Stream times above this (2001-09-09) are taken as absolute times since 1970.
constexpr int64_t kAbsoluteTimeThresholdUs = 1000000000000000LL;
// Microseconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochUs = 11644473600000000ULL;
// FLV times wrapped past 2^32 ms lie at most that far below zero; a damaged
// file's first time below this is not taken as its origin beyond it.
constexpr int64_t kMostNegativeOriginUs = -(int64_t{1} << 40);
// An FLV whose first time lies less than a minute before the 32-bit wrap of
// its milliseconds counts from that first time too (FFmpeg gave its times
// before the wrap as negative ones, and its frames have always started at the
// start time); its times run on across the wrap (reader/flv/flv_clock_joins.h).
constexpr int64_t kFlvWrapUs = (int64_t{1} << 32) * 1000;
constexpr int64_t kFlvNearWrapUs = kFlvWrapUs - int64_t{60} * 1000000;
// A container duration below this is measured from the packets instead
// (containers that are not read from byte positions).
constexpr int64_t kTrustedDurationUs = 3001000;
// The end of the file read for the time of its last packets, and how that
// piece grows while it holds no audio or video packet.
constexpr int64_t kFirstTailWindow = 16384;
constexpr int64_t kTailWindowGrowth = 4;
// The most of an FLV file's end held in memory to find its last complete
// tags; a file with none there is read from its start instead.
constexpr int64_t kMostFlvTailWindow = int64_t{8} << 20;
// The video packets of the end of the file that tell their own frame rate,
// and how far the stated rate may be from it before the packets' rate wins.
constexpr size_t kMinPacketsForRate = 8;
constexpr size_t kMinPacketsForUnevenRate = 32;
constexpr double kRateDisagreement = 0.1;
// The head of an FLV file that the openings read anyway: the information
// from the tags holds it in memory, the stream analysis reads past it.
constexpr int64_t kRateHeadBytes = CRecordingTimes::RateHeadBytes();
// When the end shows too few video packets for their rate, a clip up to
// kClipSize is read whole, and the end of an FLV file whose rate is FFmpeg's
// estimate up to kMostRateWindow; other files keep to the piece of their end
// that showed audio or video.
constexpr int64_t kClipSize = int64_t{256} << 10;
constexpr int64_t kMostRateWindow = int64_t{1} << 20;

// Enough packets for their rate: a few at even intervals, more when they
// come unevenly.
bool IntervalsTellRate(const CPacketIntervals& intervals) {
    return intervals.Rate() > 0.0 && (intervals.Packets() >= kMinPacketsForUnevenRate ||
                                      (intervals.IsEven() && intervals.Packets() >= kMinPacketsForRate));
}

// The stated rate (0: none) differs from the packets' by more than a tenth
// of theirs.
bool RateContradicts(const CPacketIntervals& intervals, double dStatedRate) {
    const double dRate = intervals.Rate();
    return dRate > 0.0 && std::fabs(dRate - dStatedRate) > kRateDisagreement * dRate;
}

}  // namespace

bool CRecordingTimes::FindStartTime(const char* szFileName, int64_t nVideoStartUs, OpenFileInfo* pInfo) {
    OpenFileInfo& info = *pInfo;
    uint32_t nKind = 0;
    uint32_t nNameChn = 0;
    SYSTEMTIME time{};
    uint64_t nFileTime = 0;
    if (ParseRecFileName(szFileName, &nKind, &nNameChn, nullptr, nullptr, &time, nullptr)) {
        info.nChn = static_cast<int32_t>(nNameChn);
        info.bNameParsed = 1;
        info.stStart = time;
        if (!platform::SystemTimeToFileTime(time, &nFileTime) || nFileTime < platform::kFileTimeUnixEpoch) {
            return false;
        }
        info.nStartTime = (nFileTime - platform::kFileTimeUnixEpoch) / 10;
        info.nEndTime = info.nStartTime + static_cast<int64_t>(info.nDuration) * 1000;
        return true;
    }
    if (nVideoStartUs > kAbsoluteTimeThresholdUs) {
        const uint64_t nStart = static_cast<uint64_t>(nVideoStartUs);
        info.nStartTime = nStart;
        info.nEndTime = nStart + static_cast<int64_t>(info.nDuration) * 1000;
        platform::FileTimeToSystemTime((nStart + kFileTimeEpochUs) * 10, &info.stStart);
        return false;
    }
    if (!GetRecFileTime(szFileName, &info.stStart)) return false;
    if (platform::SystemTimeToFileTime(info.stStart, &nFileTime) && nFileTime >= platform::kFileTimeUnixEpoch) {
        info.nStartTime = (nFileTime - platform::kFileTimeUnixEpoch) / 10;
    }
    info.nEndTime = info.nStartTime + static_cast<int64_t>(info.nDuration) * 1000;
    return false;
}

void CRecordingTimes::Reset() {
    m_nStartTime = 0;
    m_bRelative = false;
    m_nOriginUs = 0;
    m_bDomainKnown = false;
}

void CRecordingTimes::Settle(uint64_t nStartTime, bool bFlv, bool bHasFirstVideo, int64_t nFirstVideoUs) {
    m_nStartTime = nStartTime;
    const bool bFromFirst = nFirstVideoUs < 0 || (nFirstVideoUs >= kFlvNearWrapUs && nFirstVideoUs < kFlvWrapUs);
    m_nOriginUs = bFlv && bHasFirstVideo && bFromFirst ? std::max(nFirstVideoUs, kMostNegativeOriginUs) : 0;
    m_bDomainKnown = bHasFirstVideo;
    m_bRelative = bHasFirstVideo && IsRelativeFirstTime(TimeFromOrigin(nFirstVideoUs));
}

// A time past what the origin can move it by stays at the largest (or the
// smallest) time.
int64_t CRecordingTimes::TimeFromOrigin(int64_t nStreamUs) const {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    constexpr int64_t kLeast = std::numeric_limits<int64_t>::min();
    if (m_nOriginUs < 0 && nStreamUs > kMost + m_nOriginUs) return kMost;
    if (m_nOriginUs > 0 && nStreamUs < kLeast + m_nOriginUs) return kLeast;
    return nStreamUs - m_nOriginUs;
}

// A first video time (from the stream's zero) below the start time makes the
// file's times relative, unless it is itself a time since 1970.
bool CRecordingTimes::IsRelativeFirstTime(int64_t nFirstUs) const {
    const uint64_t nFirst = static_cast<uint64_t>(std::max<int64_t>(0, nFirstUs));
    return nFirst < m_nStartTime && nFirstUs <= kAbsoluteTimeThresholdUs;
}

uint64_t CRecordingTimes::VideoFrameTime(int64_t nStreamUs) {
    if (!m_bDomainKnown) {
        m_bDomainKnown = true;
        if (IsRelativeFirstTime(TimeFromOrigin(nStreamUs))) m_bRelative = true;
    }
    return static_cast<uint64_t>(FrameTimeOf(nStreamUs));
}

int64_t CRecordingTimes::FrameTimeOf(int64_t nStreamUs) const {
    const int64_t nFromOrigin = TimeFromOrigin(nStreamUs);
    const uint64_t nTime = static_cast<uint64_t>(std::max<int64_t>(0, nFromOrigin));
    const bool bRelative = m_bDomainKnown ? m_bRelative : IsRelativeFirstTime(nFromOrigin);
    const uint64_t nFrameTime = bRelative ? nTime + m_nStartTime : nTime;
    return static_cast<int64_t>(std::min<uint64_t>(nFrameTime, std::numeric_limits<int64_t>::max()));
}

// A target beyond what the origin can move it by stays at the smallest (or
// the largest) time.
int64_t CRecordingTimes::StreamTimeOf(uint64_t nTime) const {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    constexpr int64_t kLeast = std::numeric_limits<int64_t>::min();
    const int64_t nTarget = m_bRelative ? static_cast<int64_t>(nTime - m_nStartTime) : static_cast<int64_t>(nTime);
    if (m_nOriginUs < 0 && nTarget < kLeast - m_nOriginUs) return kLeast;
    if (m_nOriginUs > 0 && nTarget > kMost - m_nOriginUs) return kMost;
    return nTarget + m_nOriginUs;
}

// Writers state a frame rate in the header that their packets need not keep
// (a live capture never finalised, a camera cloud's muxer, a clip whose
// metadata is wrong), and FFmpeg's estimate from the first packets may be
// off. When the video packets run at a different rate, that rate is the
// stream's: their intervals over the time they take, each piece of the file
// measured on its own. The pieces of a longer recording (its head and its
// end) are samples: a piece tells the rate with a few packets at even
// intervals, or with many uneven ones (a frame dropped here and there), and
// where one that tells agrees with the stated rate, that rate stands; so a
// stretch of dropped frames at the end does not pass for the recording's
// rate. Pieces that tell nothing alone may together, at even intervals.
void CRecordingTimes::NotePacketRate(const CMediaSpan& tail, const CMediaSpan& head, bool bWhole, double dStatedRate) {
    const CPacketIntervals pieces[] = {CPacketIntervals(head), CPacketIntervals(tail)};
    CPacketIntervals telling;
    CPacketIntervals all;
    for (const CPacketIntervals& piece : pieces) {
        all.Add(piece);
        if (bWhole || !IntervalsTellRate(piece)) continue;
        if (!RateContradicts(piece, dStatedRate)) return;
        telling.Add(piece);
    }
    const CPacketIntervals& chosen = telling.Intervals() > 0 ? telling : all;
    if (!bWhole && !IntervalsTellRate(chosen)) return;
    if (chosen.Packets() >= kMinPacketsForRate && RateContradicts(chosen, dStatedRate)) m_dPacketRate = chosen.Rate();
}

int64_t CRecordingTimes::RateHeadEnd(int64_t nTailFrom) { return std::min(kRateHeadBytes, nTailFrom); }

bool CRecordingTimes::HeadAndTailHoldAll(int64_t nTailFrom) { return nTailFrom <= kRateHeadBytes; }

int64_t CRecordingTimes::FirstTailWindow() { return kFirstTailWindow; }

// An FLV's last window is kMostFlvTailWindow itself.
int64_t CRecordingTimes::NextTailWindow(int64_t nWindow, bool bFlv) {
    const int64_t nNext = nWindow * kTailWindowGrowth;
    return bFlv ? std::min(nNext, kMostFlvTailWindow) : nNext;
}

bool CRecordingTimes::IsLastTailWindow(int64_t nWindow, int64_t nFileSize, bool bFlv) {
    return nWindow >= nFileSize || (bFlv && nWindow >= kMostFlvTailWindow);
}

// The end read so far tells the duration: it holds the last packet of each
// stream played (the tags of one may be larger than the first windows: raw
// PCM, large pictures), or it confirms the stated duration, or the window has
// grown as far as that search goes. And it tells the frame rate, or the
// window has grown as far as that search goes.
bool CRecordingTimes::TailTellsAll(const CMediaSpan& tail, const TailQuestion& question, int64_t nWindow) {
    if (!tail.HasPackets()) return false;
    const bool bStreams =
        (question.nAudioStream < 0 || tail.HasStream(question.nAudioStream)) && tail.HasStream(question.nVideoStream);
    const bool bConfirmed =
        question.nStatedUs > 0 && int64_t{ReportedDurationMs(question.nStatedUs, tail)} == question.nStatedUs / 1000;
    const bool bDuration = bStreams || bConfirmed || nWindow >= kMostRateWindow;
    return bDuration && (TellsRate(tail) || nWindow >= RateWindow(question));
}

int64_t CRecordingTimes::RateWindow(const TailQuestion& question) {
    if (question.nFileSize <= kClipSize) return question.nFileSize;
    return question.bFlv && !question.bFlvStatesRate ? kMostRateWindow : 0;
}

// Enough video packets for their rate: a few at even intervals, more when
// they come unevenly (a streaming server's jittered times, say). A recording
// without video in its end needs none.
bool CRecordingTimes::TellsRate(const CMediaSpan& span) {
    const size_t nPackets = span.VideoPackets();
    return nPackets >= kMinPacketsForUnevenRate || (nPackets >= kMinPacketsForRate && span.VideoIsEven());
}

bool CRecordingTimes::ReadTailWindows(const TailQuestion& question, int64_t nFirstUs, const TailEntry& enter,
                                      const TailRun& read, CMediaSpan* pFound, int64_t* pFoundFrom) {
    for (int64_t nWindow = FirstTailWindow();; nWindow = NextTailWindow(nWindow, question.bFlv)) {
        const bool bLast = IsLastTailWindow(nWindow, question.nFileSize, question.bFlv);
        int64_t nFrom = std::max<int64_t>(0, question.nFileSize - nWindow);
        TailStep step = enter(nWindow, &nFrom);
        if (step == TailStep::NoEntry) {
            if (bLast) break;
            continue;
        }
        CMediaSpan tail;
        if (step == TailStep::Read) step = read(nFrom, &tail);
        if (step == TailStep::GiveUp) return false;
        if (step == TailStep::Stop) break;
        if (tail.HasPackets()) {
            *pFound = tail;
            pFound->NoteStart(nFirstUs);
            *pFoundFrom = nFrom;
        }
        if (nFrom == 0 || bLast) break;
        if (TailTellsAll(*pFound, question, nWindow)) break;
    }
    return true;
}

bool CRecordingTimes::TrustsStatedDuration(int64_t nStatedUs) { return nStatedUs >= kTrustedDurationUs; }
