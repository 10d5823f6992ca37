/*
 * Applies CFlvClockJoins to FFmpeg packets. NotePacket converts each packet's decode time, or its
 * presentation time when there is none, from its stream's time base to FLV milliseconds and
 * records it by byte position. EndPackets turns the joins on only for FLV input with at least one
 * join. Adapt then converts the offset at the packet's position back to the stream's time base and
 * moves pts and dts. Open and Forget both drop what was learned.
 */
#include "reader/flv/flv_clock_adapter.h"

bool CFlvClockAdapter::Open(FlvOpening* pOpening) {
    Forget();
    m_bFlv = pOpening->bFlv;
    m_video = pOpening->video;
    m_audio = pOpening->audio;
    return true;
}

void CFlvClockAdapter::Forget() {
    m_joins.Clear();
    m_bApplied = false;
}

AVRational CFlvClockAdapter::TimeBaseOf(int nStream) const {
    if (nStream >= 0 && nStream == m_video.nIndex) return m_video.timeBase;
    if (nStream >= 0 && nStream == m_audio.nIndex) return m_audio.timeBase;
    return AVRational{0, 0};
}

// A packet after a step of its stream's clock runs on from the time before
// the step. The joins are milliseconds, as FLV's times are.
bool CFlvClockAdapter::Adapt(AVPacket* pPacket) {
    // A packet without a byte position cannot be placed against a join, so it keeps its times.
    if (!m_bApplied || pPacket->pos < 0) return true;
    const int64_t nOffset = m_joins.OffsetAt(pPacket->stream_index, pPacket->pos);
    const AVRational timeBase = TimeBaseOf(pPacket->stream_index);
    if (nOffset == 0 || timeBase.num <= 0 || timeBase.den <= 0) return true;
    // For example, an offset of 2000 ms in a 1/90000 time base moves the times by 180000.
    const int64_t nMoved = av_rescale_q(nOffset, kFlvMilliseconds, timeBase);
    if (pPacket->pts != AV_NOPTS_VALUE) pPacket->pts += nMoved;
    if (pPacket->dts != AV_NOPTS_VALUE) pPacket->dts += nMoved;
    return true;
}

void CFlvClockAdapter::NotePacket(const AVPacket* pPacket) {
    const int nStream = pPacket->stream_index;
    const int64_t nTime = pPacket->dts != AV_NOPTS_VALUE ? pPacket->dts : pPacket->pts;
    const AVRational timeBase = TimeBaseOf(nStream);
    // Packets of other streams, and packets without a time or a position, are not noted.
    if (timeBase.num <= 0 || timeBase.den <= 0 || nTime == AV_NOPTS_VALUE || pPacket->pos < 0) return;
    m_joins.NotePacket(nStream, pPacket->pos, av_rescale_q(nTime, timeBase, kFlvMilliseconds));
}

bool CFlvClockAdapter::EndPackets() {
    m_joins.EndPackets();
    m_bApplied = m_bFlv && m_joins.Any();
    return m_bApplied;
}
