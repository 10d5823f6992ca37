// What the packets of a recording span, and the duration reported for it.
//
// The span runs from the earliest start of an audio or video packet to the
// latest end (a packet's time plus its own duration): either stream may start
// first or end last. A stream whose clock lies more than a minute from the
// video's runs apart from it (an audio clock of its own) and does not count.
// A container's stated duration is reported where the packets agree with it;
// a file cut short, preallocated or captured live states what its packets
// contradict, and then the span is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CMediaSpan {
public:
    // A packet of an audio or video stream at its presentation time, with
    // its duration (0 when unknown), in microseconds. bPlayedVideo: of the
    // video stream played, whose packets also tell the frame rate by their
    // decode times (nDecodeUs): the presentation times of reordered frames
    // leave holes where a piece of the file begins.
    void AddPacket(int nStream, bool bPlayedVideo, int64_t nTimeUs, int64_t nDurationUs, int64_t nDecodeUs);
    // A packet whose decode time is its presentation time.
    void AddPacket(int nStream, bool bPlayedVideo, int64_t nTimeUs, int64_t nDurationUs) {
        AddPacket(nStream, bPlayedVideo, nTimeUs, nDurationUs, nTimeUs);
    }
    // The earliest start is known from elsewhere too (the first packets).
    void NoteStart(int64_t nTimeUs);

    // Two times of the same clock, also where one stream starts or ends a
    // while before the other.
    static bool ClocksAgree(int64_t nAUs, int64_t nBUs);

    bool HasPackets() const { return !m_streams.empty(); }
    bool HasStream(int nStream) const;
    int64_t FirstUs() const;
    // The latest end: a packet of unknown duration lasts as long as the gap
    // before it in its stream.
    int64_t EndUs() const;
    // A stream's time fell back between two packets added one after the
    // other, or the packets all end before the start noted: somewhere the
    // clock stepped back (reader/flv/flv_clock_joins.h).
    bool StepsBack() const;
    // From the earliest start to the latest end; 0 without packets.
    int64_t SpanUs() const;

    size_t VideoPackets() const { return m_nVideoPackets; }
    // The mean rate of the video packets, frames over intervals; 0 when
    // fewer than nMinPackets came or they span no time.
    double VideoRate(size_t nMinPackets) const;
    // The video packets come at even intervals (the longest at most 1.5
    // times the shortest): a few of them tell the rate.
    bool VideoIsEven() const;
    // From the first video packet's decode time to the last one's.
    int64_t VideoSpanUs() const { return m_nVideoPackets > 0 ? m_nVideoLastUs - m_nVideoFirstUs : 0; }
    // The shortest and the longest interval between video packets; false
    // with fewer than two.
    bool VideoGaps(int64_t* pShortestUs, int64_t* pLongestUs) const;

private:
    struct Stream {
        int nIndex;
        int64_t nLastUs;      // the latest time
        int64_t nBeforeUs;    // the latest time before it; nLastUs when none
        int64_t nDurationUs;  // the duration of the packet at nLastUs
        int64_t nFirstUs;     // the earliest time
        int64_t nAddedUs;     // the time of the packet added last
    };
    // The streams that count: those on the video's clock.
    bool Counts(const Stream& stream) const;
    const Stream* VideoStream() const;

    std::vector<Stream> m_streams;
    int m_nVideoStream = -1;
    bool m_bStepsBack = false;
    int64_t m_nFirstUs = 0;  // noted from elsewhere
    bool m_bFirstKnown = false;
    size_t m_nVideoPackets = 0;
    int64_t m_nVideoFirstUs = 0;
    int64_t m_nVideoLastUs = 0;
    std::vector<int64_t> m_videoTimes;  // the first decode times, for the evenness
};

// The duration to report, in milliseconds: the stated one (nStatedUs, 0 or
// below when the container states none) where the span agrees with it, else
// the span; 0 without packets. They agree when they differ by at most a tenth of the span and at
// most a second, and the stated one does not outlast the packets' end
// counted from the recording's zero (an FLV's metadata counts from there) by
// more than a frame.
int32_t ReportedDurationMs(int64_t nStatedUs, const CMediaSpan& span);

// Whether the clock may step back between the packets read: the packets show
// a step, or the stated duration is longer than their span can be. Only
// reading every packet tells where and by how much.
bool MayStepBack(int64_t nStatedUs, const CMediaSpan& span);
