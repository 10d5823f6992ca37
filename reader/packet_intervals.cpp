/*
 * Pools the video intervals of pieces read separately: each piece adds its interval count,
 * decode-time span and extreme gaps, so the rate and evenness never count the unread time between
 * pieces.
 */
#include "reader/packet_intervals.h"

#include <algorithm>

CPacketIntervals::CPacketIntervals(const CMediaSpan& piece) {
    int64_t nShortest = 0;
    int64_t nLongest = 0;
    if (!piece.VideoGaps(&nShortest, &nLongest)) return;
    m_nIntervals = piece.VideoPackets() - 1;
    m_nSpanUs = piece.VideoSpanUs();
    m_nShortestUs = nShortest;
    m_nLongestUs = nLongest;
}

void CPacketIntervals::Add(const CPacketIntervals& other) {
    if (other.m_nIntervals == 0) return;
    m_nIntervals += other.m_nIntervals;
    m_nSpanUs += other.m_nSpanUs;
    m_nShortestUs = std::min(m_nShortestUs, other.m_nShortestUs);
    m_nLongestUs = std::max(m_nLongestUs, other.m_nLongestUs);
}

// Two pieces of 4 intervals over 160000 us each give 8 * 1000000 / 320000 = 25 per second.
double CPacketIntervals::Rate() const {
    return m_nSpanUs > 0 ? static_cast<double>(m_nIntervals) * 1000000.0 / static_cast<double>(m_nSpanUs) : 0.0;
}

bool CPacketIntervals::IsEven() const {
    return m_nIntervals > 0 && m_nShortestUs > 0 && m_nLongestUs * 2 <= m_nShortestUs * 3;
}
