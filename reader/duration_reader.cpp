#include "reader/duration_reader.h"

#include <algorithm>
#include <limits>

#include "reader/media_span.h"

namespace {

// The earliest start of the audio and video streams, as the stream analysis
// found it in the first packets: the audio's where its clock is the video's.
bool FirstMediaTime(const CDemuxer& demuxer, int64_t* pFirstUs) {
    bool bAny = false;
    bool bVideo = false;
    int64_t nVideoUs = 0;
    for (const int nStream : {demuxer.VideoIndex(), demuxer.AudioIndex()}) {
        if (nStream < 0) continue;
        const AVStream* pStream = demuxer.Stream(nStream);
        if (pStream->start_time == AV_NOPTS_VALUE) continue;
        const int64_t nUs = av_rescale_q(pStream->start_time, pStream->time_base, kMicroseconds);
        if (nStream == demuxer.VideoIndex()) {
            bVideo = true;
            nVideoUs = nUs;
        } else if (bVideo && !CMediaSpan::ClocksAgree(nUs, nVideoUs)) {
            continue;
        }
        if (!bAny || nUs < *pFirstUs) *pFirstUs = nUs;
        bAny = true;
    }
    return bAny;
}

// Reads to the end and notes the time and duration of every audio or video
// packet. FLV and MPEG-TS store no packet durations: FFmpeg works them out
// from what its stream analysis learned, which differs between openings, so
// there a packet lasts as long as the gap before it.
void ReadToEnd(CDemuxer* pDemuxer, CMediaSpan* pSpan) {
    const bool bStoredDurations = !pDemuxer->CanSeekByByte();
    AVPacket* pPacket = pDemuxer->Packet();
    while (pDemuxer->ReadPacket(pPacket) >= 0) {
        PacketUnref unref(pPacket);
        if (!pDemuxer->IsMediaStream(pPacket->stream_index) || pPacket->pts == AV_NOPTS_VALUE) continue;
        const AVRational timeBase = pDemuxer->Stream(pPacket->stream_index)->time_base;
        const int64_t nUs = av_rescale_q(pPacket->pts, timeBase, kMicroseconds);
        const int64_t nDurationUs =
            bStoredDurations && pPacket->duration > 0 ? av_rescale_q(pPacket->duration, timeBase, kMicroseconds) : 0;
        pSpan->AddPacket(pPacket->stream_index, pPacket->stream_index == pDemuxer->VideoIndex(), nUs, nDurationUs);
    }
}

double StatedRate(const CDemuxer& demuxer) {
    const AVRational stated = demuxer.VideoStream()->avg_frame_rate;
    return stated.den >= 1 ? av_q2d(stated) : 0.0;
}

// Reads the last packets: from a small piece of the end first, from larger
// ones while no audio or video packet turns up there, or, in a clip, while
// too few video packets for their frame rate do (uneven ones need more). An
// FLV file is entered at the first of its last complete tags, found from the
// bytes of its end; MPEG-TS finds its packets from any position. The
// earliest start is the one the first packets showed, unless the whole file
// was read.
void MeasureFromTail(CDemuxer* pDemuxer, CRecordingTimes* pTimes, int64_t nStatedUs, CMediaSpan* pSpan) {
    int64_t nFirstUs = 0;
    const int64_t nEnd = pDemuxer->InputSize();
    if (!FirstMediaTime(*pDemuxer, &nFirstUs) || nEnd <= 0) return;
    const bool bFlv = pDemuxer->IsFlv();
    CRecordingTimes::TailQuestion question;
    question.bFlv = bFlv;
    question.bFlvStatesRate = pDemuxer->FlvStatesRate();
    question.nVideoStream = pDemuxer->VideoIndex();
    question.nAudioStream = pDemuxer->AudioIndex();
    question.nStatedUs = nStatedUs;
    question.nFileSize = nEnd;
    using Step = CRecordingTimes::TailStep;
    const auto enter = [&](int64_t nWindow, int64_t* pFrom) {
        if (bFlv && !pDemuxer->FindFlvTailEntry(nWindow, pFrom)) return Step::NoEntry;
        return pDemuxer->Seek(pDemuxer->VideoIndex(), *pFrom, AVSEEK_FLAG_BYTE) < 0 ? Step::Stop : Step::Read;
    };
    const auto read = [&](int64_t, CMediaSpan* pTail) {
        ReadToEnd(pDemuxer, pTail);
        return Step::Read;
    };
    CMediaSpan found;
    CRecordingTimes::ReadTailWindows(question, nFirstUs, enter, read, &found);
    if (!found.HasPackets()) {
        if (!pDemuxer->Rewind()) return;
        ReadToEnd(pDemuxer, &found);
        if (!found.HasPackets()) return;
    }
    found.NoteStart(nFirstUs);
    pTimes->NotePacketRate(found, StatedRate(*pDemuxer));
    *pSpan = found;
}

}  // namespace

int64_t StatedDurationUs(const AVFormatContext* pFormat) {
    const int64_t nUs = pFormat->duration;
    if (nUs == AV_NOPTS_VALUE || nUs <= 0 || pFormat->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        return 0;
    }
    return nUs / 1000 <= std::numeric_limits<int32_t>::max() ? nUs : 0;
}

int32_t ReadDurationMs(CDemuxer* pDemuxer, CRecordingTimes* pTimes) {
    if (!pDemuxer->IsOpen() || pDemuxer->Packet() == nullptr) return 0;
    const int64_t nStatedUs = StatedDurationUs(pDemuxer->Format());
    const bool bByByte = pDemuxer->CanSeekByByte();
    if (!bByByte && CRecordingTimes::TrustsStatedDuration(nStatedUs)) return static_cast<int32_t>(nStatedUs / 1000);
    CMediaSpan span;
    if (bByByte) {
        MeasureFromTail(pDemuxer, pTimes, nStatedUs, &span);
        // Where the clock may have stepped back, every packet is read once to
        // learn the steps; the end then shows the content's times.
        if (MayStepBack(nStatedUs, span) && pDemuxer->JoinFlvClockSteps()) {
            span = CMediaSpan();
            pTimes->ForgetPacketRate();
            MeasureFromTail(pDemuxer, pTimes, nStatedUs, &span);
        }
    } else if (pDemuxer->Rewind()) {
        ReadToEnd(pDemuxer, &span);
    }
    pDemuxer->Rewind();
    return ReportedDurationMs(nStatedUs, span);
}
