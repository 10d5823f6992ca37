// Where the clock of an FLV recording steps back, and how its times run on
// across such a step (plain numbers, no FFmpeg).
//
// FLV times are the writer's 32-bit milliseconds, and recorders do not keep
// them running: a clock set by a time sync restarts at 0, a clock stepped
// back runs on from an earlier time, a writer that keeps 31 bits of time
// wraps at 2^31 ms and one that stamps the time since boot at 2^32 ms, and a
// webcam stamps its first tags late and then jumps back. Each is the same to
// the reader: a stream's time falls back by more than any reordering of
// frames explains. From such a packet on, the stream's times run on from the
// last time before the step, one packet interval later, so that frame times,
// key-frame steps, seeks and the duration follow the content as it was
// recorded. Times that jump ahead are kept: a pause in the recording is time
// that passed.
//
// The joins are learned from every packet of the file in file order, each
// stream on its own (an audio clock may run apart from the video's), and are
// applied by byte position: a packet at or after a join's position gets its
// offset, however the reader got there.
#pragma once

#include <cstdint>
#include <vector>

class CFlvClockJoins {
public:
    // A stream's time that falls back by more than this is a step of its
    // clock; B-frames reorder presentation times by far less, and decode
    // times not at all.
    static constexpr int64_t kLeastStepBackMs = 1000;

    // Forgets every stream and join.
    void Clear();
    // One packet of nStream, at nPos, with its decode time in milliseconds as
    // the file has it, in file order.
    void NotePacket(int nStream, int64_t nPos, int64_t nTimeMs);
    // The packets are all noted.
    void EndPackets();

    bool Any() const;
    // Milliseconds to add to the times of nStream's packet at nPos.
    int64_t OffsetAt(int nStream, int64_t nPos) const;

private:
    struct Join {
        int64_t nPos;
        int64_t nOffsetMs;
    };
    struct StreamClock {
        int nStream = -1;
        int64_t nLastMs = 0;        // the latest time so far, joined
        int64_t nGapMs = 0;         // the last interval between two packets, 0: none known
        int64_t nOffsetMs = 0;      // added from the last join on
        bool bGapPending = false;   // the last join waits for the interval after it
        int64_t nJoinedFromMs = 0;  // the time as the file has it at the last join
        std::vector<Join> joins;    // by position
    };
    StreamClock& ClockOf(int nStream);
    static void Note(StreamClock* pClock, int64_t nPos, int64_t nTimeMs);

    std::vector<StreamClock> m_clocks;
};
