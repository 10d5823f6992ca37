// The packet read just after a byte seek to its position, kept so that a
// byte seek back to it gives it again without reading the file again. A key
// frame found by a step is read once to be sure of it and then sought again
// to be delivered: the second seek and read then cost neither the flush of
// the demuxer nor the reading of the frame's bytes.
//
// The demuxer gives the same packet after each byte seek to the same
// position, so the repeat is the packet a real seek and read would give, as
// long as nothing was read or sought between; anything else drops it.
#pragma once

#include <cstdint>

#include "reader/ffmpeg_ptr.h"

class CPacketRepeat {
public:
    // A seek was made: to nBytePosition by byte, or -1 for any other seek or
    // one that failed. Drops the kept packet.
    void NoteSeek(int64_t nBytePosition);
    // A packet was read from the demuxer (or none could be). Drops the kept
    // packet.
    void NoteRead();
    // Keeps a reference to pPacket when it is the only packet read since a
    // byte seek to its position.
    void Keep(const AVPacket* pPacket);
    // Keeps nothing from now on: every seek reads afresh (for tests and
    // fuzzers, which hold the repeat against what it stands in for).
    void TurnOff() { m_bOff = true; }
    // A byte seek to nPosition: true when the kept packet is the one it
    // would give, which the next read then takes.
    bool SeekTo(int64_t nPosition);
    // Moves the packet a repeated seek made due into the blank pPacket;
    // false when none is due.
    bool TakeDue(AVPacket* pPacket);
    void Drop();

private:
    PacketPtr m_pKept;
    bool m_bKept = false;
    bool m_bOff = false;
    bool m_bDue = false;
    int64_t m_nSeekPosition = -1;
    int m_nReadsSinceSeek = 0;
};
