// What the reader has learned of a recording's key frames by reading it.
//
// Key-frame steps and seeks cannot trust the demuxer's index: writers flag
// non-key frames as key, leave the index out, or reorder frames so that a
// key frame's presentation time lies after the decode times of the frames
// around it. So the reader reads the packets themselves, in runs from a
// known position onwards, and notes every key frame it passes here together
// with the stretch of decode times each run covered. Within a covered
// stretch every key frame is known; a question is answered from the map only
// when the covered stretches show that no unknown key frame can change the
// answer. Times are microseconds in the reader's frame-time domain.
#pragma once

#include <cstdint>
#include <map>

class CKeyFrameMap {
public:
    struct KeyFrame {
        int64_t nTime = 0;        // presentation time
        int64_t nDecodeTime = 0;  // decode time
        int64_t nPos = -1;        // byte position of its packet, -1 when unknown
        // Where a seek by time lands on this packet, in the stream's own time
        // base: a key frame's presentation time (Matroska cues and MP4 sync
        // samples index key frames by it), else the decode time, which lies
        // at or before it.
        int64_t nSeekTime = 0;
    };
    enum class Answer { Unknown, Found, None };

    // A run of packets read one after another. bFromStart: the run began at
    // the start of the file, so nothing lies before its first packet.
    void BeginRun(bool bFromStart);
    // One video packet of the run, in the order read; bKey when it is a key
    // frame that carries a payload.
    void AddVideoPacket(const KeyFrame& packet, bool bKey);
    // Ends the run; bReachedEnd when it read to the end of the file.
    void EndRun(bool bReachedEnd);
    bool InRun() const { return m_bInRun; }

    // The first key frame whose time is after nTime (at or after it when
    // bInclusive), or None when there is none in the file.
    Answer FirstAfter(int64_t nTime, bool bInclusive, KeyFrame* pKey) const;
    // The last key frame whose time is before nTime, or None.
    Answer LastBefore(int64_t nTime, KeyFrame* pKey) const;

    // Where to start reading so that a run covers nDecodeTime: the end of the
    // covered stretch holding it (the last video packet read there), else
    // the last known key frame at or before it. False when neither exists.
    bool AnchorFor(int64_t nDecodeTime, KeyFrame* pAnchor) const;
    // True when the stretch that the run in progress extends reaches back to
    // nDecodeTime (or the run has read no video packet yet).
    bool RunReachesBack(int64_t nDecodeTime) const;
    // True when the stretch holding nDecodeTime reaches back to the start.
    bool CoveredFromStart(int64_t nDecodeTime) const;
    // The first decode time of the stretch holding nDecodeTime (INT64_MIN
    // when it reaches back to the start); false when none holds it.
    bool StretchStart(int64_t nDecodeTime, int64_t* pStart) const;

    // A key frame that did not hold up when it was read to be delivered.
    void Forget(const KeyFrame& key);

    // The largest distance seen between a packet's presentation time and its
    // decode time (frame reordering), never below 0.
    int64_t ReorderDelay() const { return m_nMaxDelay; }

private:
    struct Stretch {
        int64_t nEnd;         // decode time of the last packet, INT64_MAX: to the end
        KeyFrame lastPacket;  // the last video packet read in it
    };
    // True when [nFrom, nTo] of decode times lies within one stretch.
    bool Covered(int64_t nFrom, int64_t nTo) const;
    const Stretch* StretchHolding(int64_t nDecodeTime, int64_t* pStart) const;
    void AddStretch(int64_t nStart, const Stretch& stretch);

    std::map<int64_t, KeyFrame> m_keys;      // by presentation time
    std::map<int64_t, Stretch> m_stretches;  // by first decode time, INT64_MIN: from the start
    int64_t m_nMaxDelay = 0;

    bool m_bInRun = false;
    bool m_bRunFromStart = false;
    bool m_bRunHasPacket = false;
    int64_t m_nRunStart = 0;
    KeyFrame m_runLast;
};
