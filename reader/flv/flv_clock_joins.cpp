/*
 * Keeps one StreamClock per stream in the order the streams first appear, each found by linear
 * search. A stream's first packet only sets its latest time. Note handles each later packet and
 * adds a join wherever the joined time falls more than kLeastStepBackMs below the latest time.
 * OffsetAt uses binary search over a stream's joins, which are appended as packets are noted.
 */
#include "reader/flv/flv_clock_joins.h"

#include <algorithm>
#include <iterator>

namespace {

// An interval longer than this is a pause, not the packets' own interval.
constexpr int64_t kMostIntervalMs = 1000;

}  // namespace

void CFlvClockJoins::Clear() { m_clocks.clear(); }

CFlvClockJoins::StreamClock& CFlvClockJoins::ClockOf(int nStream) {
    auto it = std::find_if(m_clocks.begin(), m_clocks.end(),
                           [nStream](const StreamClock& c) { return c.nStream == nStream; });
    if (it != m_clocks.end()) return *it;
    m_clocks.emplace_back();
    m_clocks.back().nStream = nStream;
    return m_clocks.back();
}

void CFlvClockJoins::NotePacket(int nStream, int64_t nPos, int64_t nTimeMs) {
    const bool bFirst = std::none_of(m_clocks.begin(), m_clocks.end(),
                                     [nStream](const StreamClock& c) { return c.nStream == nStream; });
    StreamClock& clock = ClockOf(nStream);
    if (bFirst) {
        clock.nLastMs = nTimeMs;
        return;
    }
    Note(&clock, nPos, nTimeMs);
}

// A join made where no interval was known yet (the stream's first packet
// stood alone before the step) takes the interval after it.
void CFlvClockJoins::Note(StreamClock* pClock, int64_t nPos, int64_t nTimeMs) {
    StreamClock& clock = *pClock;
    // After a join made with no known interval, the first later packet that moves forward supplies
    // the gap. If the gap is not a pause, the offset, the latest time and the join's stored offset
    // all move by it.
    if (clock.bGapPending && nTimeMs > clock.nJoinedFromMs) {
        clock.bGapPending = false;
        const int64_t nGap = nTimeMs - clock.nJoinedFromMs;
        if (nGap <= kMostIntervalMs) {
            clock.nOffsetMs += nGap;
            clock.nLastMs += nGap;
            clock.joins.back().nOffsetMs = clock.nOffsetMs;
        }
    }
    int64_t nJoined = nTimeMs + clock.nOffsetMs;
    // For example, with a latest time of 50000, an interval of 40 and a packet at 0, the offset
    // becomes 50040, so the packet lands one interval after the last.
    if (nJoined < clock.nLastMs - kLeastStepBackMs) {
        clock.bGapPending = clock.nGapMs <= 0;
        clock.nJoinedFromMs = nTimeMs;
        clock.nOffsetMs = clock.nLastMs + clock.nGapMs - nTimeMs;
        clock.joins.push_back(Join{nPos, clock.nOffsetMs});
        nJoined = nTimeMs + clock.nOffsetMs;
    }
    const int64_t nGap = nJoined - clock.nLastMs;
    // Gaps above kMostIntervalMs are pauses and are never taken as the interval.
    if (nGap > 0 && nGap <= kMostIntervalMs) clock.nGapMs = nGap;
    // A smaller fall-back, such as reordering, never lowers the latest time.
    clock.nLastMs = std::max(clock.nLastMs, nJoined);
}

void CFlvClockJoins::EndPackets() {
    // A join still waiting for its interval keeps the offset it was made with.
    for (StreamClock& clock : m_clocks) clock.bGapPending = false;
}

bool CFlvClockJoins::Any() const {
    return std::any_of(m_clocks.begin(), m_clocks.end(), [](const StreamClock& c) { return !c.joins.empty(); });
}

int64_t CFlvClockJoins::OffsetAt(int nStream, int64_t nPos) const {
    for (const StreamClock& clock : m_clocks) {
        if (clock.nStream != nStream) continue;
        const auto after = std::upper_bound(clock.joins.begin(), clock.joins.end(), nPos,
                                            [](int64_t nAt, const Join& join) { return nAt < join.nPos; });
        // upper_bound finds the first join strictly after nPos, so a packet exactly at a join's
        // position gets that join's offset. A packet before the first join gets 0.
        return after == clock.joins.begin() ? 0 : std::prev(after)->nOffsetMs;
    }
    return 0;
}
