// The intervals between the video packets of pieces of a recording (its
// head, its end), taken by their decode times, and the rate they keep. Each
// piece is measured on its own: the time between two pieces holds packets
// that were not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "reader/media_span.h"

class CPacketIntervals {
public:
    CPacketIntervals() = default;
    // The video packets of one piece; none when it holds fewer than two.
    explicit CPacketIntervals(const CMediaSpan& piece);

    void Add(const CPacketIntervals& other);

    size_t Intervals() const { return m_nIntervals; }
    size_t Packets() const { return m_nIntervals + 1; }
    // The intervals over the time they take; 0 when they take none.
    double Rate() const;
    // The longest interval is at most 1.5 times the shortest, which is not 0.
    bool IsEven() const;

private:
    size_t m_nIntervals = 0;
    int64_t m_nSpanUs = 0;
    int64_t m_nShortestUs = std::numeric_limits<int64_t>::max();
    int64_t m_nLongestUs = 0;
};
