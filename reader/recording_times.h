// The recording's times, worked out from plain numbers (no FFmpeg): where a
// recording starts, how the times of its packets become the frame times the
// host sees, how much of its end must be read for its duration and frame
// rate, and which frame rate its packets keep. Times are microseconds.
//
// Frame times: a file whose first video time lies below its start time has
// relative times, which are moved onto the start time; absolute times are
// kept. FLV times are 32-bit milliseconds: a recorder that stamps the time
// since it booted wraps after 49.7 days. A file whose first time lies within
// a minute before that wrap (or below zero) counts from its first time (its
// origin), and its times run on across the wrap (reader/flv/flv_clock_joins.h).
#pragma once

#include <cstdint>
#include <functional>

#include "duruzuruz_ova.h"
#include "reader/media_span.h"

class CRecordingTimes {
public:
    // What the end of a file read so far is weighed against.
    struct TailQuestion {
        bool bFlv = false;
        bool bFlvStatesRate = false;  // the FLV metadata states the frame rate
        int nVideoStream = -1;
        int nAudioStream = -1;  // -1: none played
        int64_t nStatedUs = 0;  // the container's duration, 0: none
        int64_t nFileSize = 0;
    };

    // The start, end and channel of a recording from its name (or its
    // folders' names, or its first video time when that is a time since
    // 1970), given its duration in pInfo. True when the name itself gave the
    // start time, where reading then stands.
    static bool FindStartTime(const char* szFileName, int64_t nVideoStartUs, OpenFileInfo* pInfo);

    // Forgets the time domain: no origin, times not relative, undecided.
    void Reset();
    // Times are no longer taken as relative (a reader being opened again).
    void ForgetRelative() { m_bRelative = false; }
    // Decides the time domain from the first video time (from the stream's
    // zero, when there is one), once, before the first read, for every
    // packet alike, so that a seek right after opening lands where the host
    // means.
    void Settle(uint64_t nStartTime, bool bFlv, bool bHasFirstVideo, int64_t nFirstVideoUs);
    bool IsRelative() const { return m_bRelative; }

    // The frame time of a video packet's stream time; a reader whose file
    // gave no first video time decides the time domain here, at the first.
    uint64_t VideoFrameTime(int64_t nStreamUs);
    // The frame time of a stream time: counted from the stream's zero (a
    // time before it, decoder delay, counts as it), moved onto the start time
    // when the times are relative. Undecided, a time below the start time is
    // taken as relative.
    int64_t FrameTimeOf(int64_t nStreamUs) const;
    // The stream time of a frame time.
    int64_t StreamTimeOf(uint64_t nTime) const;

    // A rate outside 5 to 50 is not taken as it is: the video parameters
    // fall back on the rate the stream analysis measured.
    static bool IsImplausibleRate(double dRate) { return dRate < 5.0 || dRate > 50.0; }
    // Notes the rate that the video packets of the file's end (tail) and of
    // its head keep, where they tell it and it differs by more than a tenth
    // from the stated one (0: none stated). bWhole: the two hold every packet
    // of the file, else they are samples of a longer recording.
    void NotePacketRate(const CMediaSpan& tail, const CMediaSpan& head, bool bWhole, double dStatedRate);
    // The same for the packets of a whole file.
    void NotePacketRate(const CMediaSpan& span, double dStatedRate) {
        NotePacketRate(span, CMediaSpan(), true, dStatedRate);
    }
    // The head of an FLV file whose packets tell the rate with those of its
    // end: the tags that lie whole within its first RateHeadBytes, and before
    // the end's first tag (nTailFrom); with that end they hold the whole file
    // when it begins within the head.
    static constexpr int64_t RateHeadBytes() { return int64_t{65536}; }
    static int64_t RateHeadEnd(int64_t nTailFrom);
    static bool HeadAndTailHoldAll(int64_t nTailFrom);
    // The rate that the packets keep; 0 when it is the stated one or unknown.
    double PacketRate() const { return m_dPacketRate; }
    void ForgetPacketRate() { m_dPacketRate = 0.0; }

    // The end of a file is read in growing windows; the first, and the one
    // after nWindow.
    static int64_t FirstTailWindow();
    static int64_t NextTailWindow(int64_t nWindow, bool bFlv);
    // The window that is the last of the search, however little it shows.
    static bool IsLastTailWindow(int64_t nWindow, int64_t nFileSize, bool bFlv);
    // The end read so far (tail, in a window of nWindow bytes) tells the
    // duration and the frame rate.
    static bool TailTellsAll(const CMediaSpan& tail, const TailQuestion& question, int64_t nWindow);

    // What reading one window of the end came to: read, no entry in that
    // window (the next, larger one is tried), an end of the search with what
    // was found, or a search given up.
    enum class TailStep { Read, NoEntry, Stop, GiveUp };
    // Where to read a window of nWindow bytes from (*pFrom comes set to its
    // start), and the packets read from there to the end.
    using TailEntry = std::function<TailStep(int64_t nWindow, int64_t* pFrom)>;
    using TailRun = std::function<TailStep(int64_t nFrom, CMediaSpan* pSpan)>;
    // Reads the end of a file of question.nFileSize bytes in the growing
    // windows until it tells all, the window starts at the file's start or
    // the last window is read. *pFound gets the packets of the last window
    // that showed any, their start noted as nFirstUs at the latest, and
    // *pFoundFrom where they were read from. False when a step gave the
    // search up.
    static bool ReadTailWindows(const TailQuestion& question, int64_t nFirstUs, const TailEntry& enter,
                                const TailRun& read, CMediaSpan* pFound, int64_t* pFoundFrom);
    // A container that cannot be read from a byte position states a duration
    // that is taken as it is.
    static bool TrustsStatedDuration(int64_t nStatedUs);

private:
    int64_t TimeFromOrigin(int64_t nStreamUs) const;
    bool IsRelativeFirstTime(int64_t nFirstUs) const;
    static bool TellsRate(const CMediaSpan& span);
    static int64_t RateWindow(const TailQuestion& question);

    uint64_t m_nStartTime = 0;
    bool m_bRelative = false;
    // The stream time that counts as the recording's zero: the first video
    // time of an FLV that starts just before its 2^32 ms wrap, else 0.
    int64_t m_nOriginUs = 0;
    // Whether the times are relative is decided: from the first video time
    // at opening, else at the first packet read.
    bool m_bDomainKnown = false;
    double m_dPacketRate = 0.0;
};
