#include "reader/duration_reader.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "reader/flv/flv_tail.h"
#include "reader/media_span.h"

namespace {

// The position of the first of the last complete FLV tags within the last
// nWindow bytes.
bool FindFlvTailEntry(CDemuxer* pDemuxer, int64_t nWindow, int64_t* pPosition) {
    std::vector<uint8_t> tail;
    const int64_t nTailStart = pDemuxer->Input().ReadTail(nWindow, &tail);
    if (nTailStart < 0) return false;
    const int64_t nOffset = FindFlvTagRunStart(tail.data(), tail.size());
    if (nOffset < 0) return false;
    *pPosition = nTailStart + nOffset;
    return true;
}

// Reads every packet of an FLV file once and learns where the clock of its
// video or audio steps back (reader/flv/flv_clock_joins.h); from then on the
// packets' times run on across those steps. True when there is such a step.
// The demuxer is left at the start.
bool JoinFlvClockSteps(CDemuxer* pDemuxer) {
    constexpr int kMostPacketsJoined = 4000000;
    CFlvClockAdapter& clock = pDemuxer->Adapters().Clock();
    clock.Forget();
    if (!pDemuxer->IsFlv()) return false;
    // The duration that a player gets needs every packet, whatever the bound
    // of the information opening's reads.
    pDemuxer->Input().AllowWholeRead();
    if (!pDemuxer->Rewind()) return false;
    AVPacket* pPacket = pDemuxer->Packet();
    for (int n = 0; n < kMostPacketsJoined && pDemuxer->ReadPacket(pPacket) >= 0; ++n) {
        PacketUnref unref(pPacket);
        clock.NotePacket(pPacket);
    }
    const bool bJoined = clock.EndPackets();
    pDemuxer->Rewind();
    return bJoined;
}

// The earliest start of the audio and video streams, as the stream analysis
// found it in the first packets: the audio's where its clock is the video's.
bool FirstMediaTime(const CDemuxer& demuxer, int64_t* pFirstUs) {
    bool bAny = false;
    bool bVideo = false;
    int64_t nVideoUs = 0;
    for (const int nStream : {demuxer.VideoIndex(), demuxer.AudioIndex()}) {
        if (nStream < 0) continue;
        const AVStream* pStream = demuxer.Format()->streams[nStream];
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
        if (!IsMediaStream(pDemuxer->Format(), pPacket->stream_index) || pPacket->pts == AV_NOPTS_VALUE) continue;
        const AVRational timeBase = pDemuxer->Format()->streams[pPacket->stream_index]->time_base;
        const int64_t nUs = av_rescale_q(pPacket->pts, timeBase, kMicroseconds);
        const int64_t nDurationUs =
            bStoredDurations && pPacket->duration > 0 ? av_rescale_q(pPacket->duration, timeBase, kMicroseconds) : 0;
        const int64_t nDecodeUs =
            pPacket->dts != AV_NOPTS_VALUE ? av_rescale_q(pPacket->dts, timeBase, kMicroseconds) : nUs;
        pSpan->AddPacket(pPacket->stream_index, pPacket->stream_index == pDemuxer->VideoIndex(), nUs, nDurationUs,
                         nDecodeUs);
    }
}

// A video packet of the file's head: where its FLV tag begins and ends, and
// its times.
struct HeadPacket {
    int64_t nTagEnd;
    int64_t nTimeUs;
    int64_t nDecodeUs;
};

// FLV tag bytes around a packet's payload: the header, the trailer, and the
// codec's bytes before the payload (flags, and for H.264 and H.265 the packet
// type and composition time). Exact for H.264, whose tags alone also tell the
// information; any other codec is measured alike in both openings.
int64_t FlvTagBytesAround(const AVCodecParameters* pCodec) {
    constexpr int64_t kHeaderAndTrailer = 15;
    switch (pCodec->codec_id) {
        case AV_CODEC_ID_H264:
        case AV_CODEC_ID_HEVC:
            return kHeaderAndTrailer + 5;
        case AV_CODEC_ID_AAC:
            return kHeaderAndTrailer + 2;
        default:
            return kHeaderAndTrailer + 1;
    }
}

// The video packets of the FLV tags in the file's first bytes, read from
// where the opening left the demuxer (its first tag): the stream analysis
// has read them already. Reading stops at the first packet whose tag reaches
// past the head, so that no more of the file is read than the opening did.
void ReadHeadPackets(CDemuxer* pDemuxer, std::vector<HeadPacket>* pPackets) {
    const int64_t nHead = CRecordingTimes::RateHeadBytes();
    // Every tag takes at least a header, a trailer and a byte.
    constexpr int kMostHeadPackets = 4096;
    AVPacket* pPacket = pDemuxer->Packet();
    for (int n = 0; n < kMostHeadPackets && pDemuxer->ReadPacket(pPacket) >= 0; ++n) {
        PacketUnref unref(pPacket);
        if (pPacket->pos < 0 || pPacket->stream_index < 0 ||
            static_cast<unsigned>(pPacket->stream_index) >= pDemuxer->Format()->nb_streams) {
            continue;
        }
        const AVStream* pStream = pDemuxer->Format()->streams[pPacket->stream_index];
        const int64_t nTagEnd = pPacket->pos + pPacket->size + FlvTagBytesAround(pStream->codecpar);
        if (pPacket->stream_index == pDemuxer->VideoIndex() && pPacket->pts != AV_NOPTS_VALUE) {
            const int64_t nUs = av_rescale_q(pPacket->pts, pStream->time_base, kMicroseconds);
            const int64_t nDecodeUs =
                pPacket->dts != AV_NOPTS_VALUE ? av_rescale_q(pPacket->dts, pStream->time_base, kMicroseconds) : nUs;
            pPackets->push_back(HeadPacket{nTagEnd, nUs, nDecodeUs});
        }
        if (nTagEnd >= nHead) break;
    }
}

// The head's video packets whose tags end before the end's first one does
// and within the head.
CMediaSpan HeadSpan(const std::vector<HeadPacket>& packets, int nVideo, int64_t nTailFrom) {
    CMediaSpan head;
    const int64_t nEnd = CRecordingTimes::RateHeadEnd(nTailFrom);
    for (const HeadPacket& packet : packets) {
        if (packet.nTagEnd <= nEnd) head.AddPacket(nVideo, true, packet.nTimeUs, 0, packet.nDecodeUs);
    }
    return head;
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
// was read. The frame rate is the one the video packets of the end keep with
// those of an FLV file's head. True when the end's own packets were found.
bool MeasureFromTail(CDemuxer* pDemuxer, CRecordingTimes* pTimes, int64_t nStatedUs, CMediaSpan* pSpan) {
    int64_t nFirstUs = 0;
    const int64_t nEnd = pDemuxer->Format()->pb != nullptr ? avio_size(pDemuxer->Format()->pb) : -1;
    if (!FirstMediaTime(*pDemuxer, &nFirstUs) || nEnd <= 0) return false;
    const bool bFlv = pDemuxer->IsFlv();
    std::vector<HeadPacket> headPackets;
    if (bFlv) ReadHeadPackets(pDemuxer, &headPackets);
    CRecordingTimes::TailQuestion question;
    question.bFlv = bFlv;
    question.bFlvStatesRate = pDemuxer->Opening().bFlvStatesRate;
    question.nVideoStream = pDemuxer->VideoIndex();
    question.nAudioStream = pDemuxer->AudioIndex();
    question.nStatedUs = nStatedUs;
    question.nFileSize = nEnd;
    using Step = CRecordingTimes::TailStep;
    const auto enter = [&](int64_t nWindow, int64_t* pFrom) {
        if (bFlv && !FindFlvTailEntry(pDemuxer, nWindow, pFrom)) return Step::NoEntry;
        return pDemuxer->Seek(pDemuxer->VideoIndex(), *pFrom, AVSEEK_FLAG_BYTE) < 0 ? Step::Stop : Step::Read;
    };
    const auto read = [&](int64_t, CMediaSpan* pTail) {
        ReadToEnd(pDemuxer, pTail);
        return Step::Read;
    };
    CMediaSpan found;
    int64_t nFoundFrom = 0;
    CRecordingTimes::ReadTailWindows(question, nFirstUs, enter, read, &found, &nFoundFrom);
    const bool bFromTail = found.HasPackets();
    if (!bFromTail) {
        nFoundFrom = 0;
        if (!pDemuxer->Rewind()) return false;
        ReadToEnd(pDemuxer, &found);
        if (!found.HasPackets()) return false;
    }
    found.NoteStart(nFirstUs);
    const CMediaSpan head = HeadSpan(headPackets, pDemuxer->VideoIndex(), nFoundFrom);
    const bool bWhole = bFlv ? CRecordingTimes::HeadAndTailHoldAll(nFoundFrom) : nFoundFrom == 0;
    pTimes->NotePacketRate(found, head, bWhole, StatedRate(*pDemuxer));
    *pSpan = found;
    return bFromTail;
}

}  // namespace

int64_t StatedDurationUs(const CDemuxer& demuxer) {
    const AVFormatContext* pFormat = demuxer.Format();
    const int64_t nHeadUs = demuxer.IsFlv() ? demuxer.Opening().nFlvHeadDurationUs : 0;
    if (nHeadUs > 0) return nHeadUs / 1000 <= std::numeric_limits<int32_t>::max() ? nHeadUs : 0;
    const int64_t nUs = pFormat->duration;
    if (nUs == AV_NOPTS_VALUE || nUs <= 0 || pFormat->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        return 0;
    }
    return nUs / 1000 <= std::numeric_limits<int32_t>::max() ? nUs : 0;
}

int32_t ReadDurationMs(CDemuxer* pDemuxer, CRecordingTimes* pTimes) {
    if (!pDemuxer->IsOpen() || pDemuxer->Packet() == nullptr) return 0;
    const int64_t nStatedUs = StatedDurationUs(*pDemuxer);
    const bool bByByte = pDemuxer->CanSeekByByte();
    if (!bByByte && CRecordingTimes::TrustsStatedDuration(nStatedUs)) return static_cast<int32_t>(nStatedUs / 1000);
    CMediaSpan span;
    if (bByByte) {
        const bool bTailRead = MeasureFromTail(pDemuxer, pTimes, nStatedUs, &span);
        // Where the clock may have stepped back, every packet is read once to
        // learn the steps; the end then shows the content's times. An end in
        // which no tags were found (a file read from its start instead, as far
        // as its reads may go) hints at nothing.
        if (bTailRead && MayStepBack(nStatedUs, span) && JoinFlvClockSteps(pDemuxer)) {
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
