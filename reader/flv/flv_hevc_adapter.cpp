#include "reader/flv/flv_hevc_adapter.h"

#include <cstring>

#include "reader/flv/flv_hevc_packet.h"

namespace {

// Packets read at most, from the start, to find the sequence header.
constexpr int kMaxPacketsToSequenceHeader = 256;

}  // namespace

bool CFlvHevcAdapter::Open(FlvOpening* pOpening) {
    m_bActive = false;
    m_nLengthSize = 0;
    m_video = pOpening->video;
    AVCodecParameters* pVideo = m_video.pCodec;
    if (!pOpening->bFlv || pVideo->codec_id != AV_CODEC_ID_NONE || pVideo->codec_tag != FLV_CODECID_HEVC) return true;
    m_bActive = true;
    pOpening->bHevcTags = true;
    std::vector<uint8_t> record;
    const bool bFound = FindConfig(*pOpening, &record);
    pOpening->rewind();
    if (!bFound) return true;  // the video cannot be decoded; reads give times only
    auto* pExtradata = static_cast<uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (pExtradata == nullptr) return true;
    std::memcpy(pExtradata, record.data(), record.size());
    av_freep(&pVideo->extradata);
    pVideo->extradata = pExtradata;
    pVideo->extradata_size = static_cast<int>(record.size());
    pVideo->codec_id = AV_CODEC_ID_HEVC;
    return true;
}

// The first sequence header near the start whose record holds up.
bool CFlvHevcAdapter::FindConfig(const FlvOpening& opening, std::vector<uint8_t>* pRecord) {
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) return false;
    for (int n = 0; n < kMaxPacketsToSequenceHeader; ++n) {
        if (opening.readPacket(packet.get()) < 0) return false;
        PacketUnref unref(packet.get());
        if (packet->stream_index != m_video.nIndex) continue;
        FlvHevcPacket split{};
        int nLengthSize = 0;
        if (!SplitFlvHevcPacket(packet->data, static_cast<size_t>(packet->size), &split)) continue;
        if (split.type != FlvHevcPacketType::SequenceHeader) continue;
        if (!CheckHevcConfigRecord(split.pPayload, split.nPayloadSize, &nLengthSize)) continue;
        pRecord->assign(split.pPayload, split.pPayload + split.nPayloadSize);
        m_nLengthSize = nLengthSize;
        return true;
    }
    return false;
}

// Sequence headers and ends of sequence carry no picture: they are passed
// over as the demuxer passes over those of H.264 (false); a sequence
// header's record is noted for the pictures after it. A packet that does
// not hold up keeps its time but is marked corrupt, so that it gives no
// payload.
bool CFlvHevcAdapter::Adapt(AVPacket* pPacket) {
    if (pPacket->stream_index != m_video.nIndex) return true;
    FlvHevcPacket split{};
    if (!SplitFlvHevcPacket(pPacket->data, static_cast<size_t>(pPacket->size), &split)) {
        pPacket->flags |= AV_PKT_FLAG_CORRUPT;
        return true;
    }
    int nLengthSize = 0;
    if (split.type == FlvHevcPacketType::SequenceHeader &&
        CheckHevcConfigRecord(split.pPayload, split.nPayloadSize, &nLengthSize)) {
        m_pConfigs->Note(pPacket->pos, split.pPayload, split.nPayloadSize, nLengthSize);
    }
    if (split.type != FlvHevcPacketType::CodedUnits) return false;
    if (pPacket->pts != AV_NOPTS_VALUE) {
        pPacket->pts += av_rescale_q(split.nCompositionOffset, kFlvMilliseconds, m_video.timeBase);
    }
    pPacket->data += pPacket->size - static_cast<int>(split.nPayloadSize);
    pPacket->size = static_cast<int>(split.nPayloadSize);
    if (!CheckLengthPrefixedUnits(pPacket->data, split.nPayloadSize,
                                  m_pConfigs->LengthSizeAt(pPacket, m_nLengthSize))) {
        pPacket->flags |= AV_PKT_FLAG_CORRUPT;
    }
    return true;
}
