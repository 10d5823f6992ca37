/*
 * Keeps the single packet read right after a byte seek. A later byte seek to the same position
 * makes it due, and TakeDue hands it over in place of a fresh read. NoteSeek, NoteRead and Keep
 * each drop what was kept, so no other seek or read comes between.
 */
#include "reader/input/packet_repeat.h"

void CPacketRepeat::NoteSeek(int64_t nBytePosition) {
    Drop();
    m_nSeekPosition = nBytePosition;
    m_nReadsSinceSeek = 0;
}

void CPacketRepeat::NoteRead() {
    Drop();
    ++m_nReadsSinceSeek;
}

void CPacketRepeat::Keep(const AVPacket* pPacket) {
    Drop();
    // Only the first read after a byte seek to the packet's own position qualifies; a seek noted
    // as -1 keeps nothing.
    if (m_bOff || m_nSeekPosition < 0 || m_nReadsSinceSeek != 1 || pPacket->pos != m_nSeekPosition) return;
    if (m_pKept == nullptr) m_pKept.reset(av_packet_alloc());
    m_bKept = m_pKept != nullptr && av_packet_ref(m_pKept.get(), pPacket) >= 0;
}

bool CPacketRepeat::SeekTo(int64_t nPosition) {
    if (!m_bKept || nPosition != m_nSeekPosition) return false;
    m_bDue = true;
    return true;
}

bool CPacketRepeat::TakeDue(AVPacket* pPacket) {
    if (!m_bDue) return false;
    av_packet_unref(pPacket);
    av_packet_move_ref(pPacket, m_pKept.get());
    m_bKept = false;
    m_bDue = false;
    // The demuxer stands just after the packet again, as it did after the
    // first read.
    m_nReadsSinceSeek = 1;
    return true;
}

void CPacketRepeat::Drop() {
    if (m_bKept) av_packet_unref(m_pKept.get());
    m_bKept = false;
    m_bDue = false;
}
