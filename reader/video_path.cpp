#include "reader/video_path.h"

#include <algorithm>
#include <cstring>

#include "reader/picture_layout.h"
#include "reader/stream_decoder.h"

namespace {

// Key packets whose times are kept to tell which pictures are key pictures.
constexpr size_t kKeyPacketTimes = 32;

const AVBitStreamFilter* FilterFor(AVCodecID nCodec) {
    switch (nCodec) {
        case AV_CODEC_ID_H264:
            return av_bsf_get_by_name("h264_mp4toannexb");
        case AV_CODEC_ID_HEVC:
            return av_bsf_get_by_name("hevc_mp4toannexb");
        case AV_CODEC_ID_MPEG4:
            return av_bsf_get_by_name("mpeg4_unpack_bframes");
        default:
            return nullptr;
    }
}

}  // namespace

void CVideoPath::Open(const AVCodecParameters* pParameters, Clock clock) {
    Close();
    m_clock = std::move(clock);
    m_pPicture.reset(av_frame_alloc());
    m_pCodec = OpenStreamDecoder(pParameters);
    if (m_pCodec == nullptr) return;
    const AVCodecContext* pCodec = m_pCodec.get();
    const AVBitStreamFilter* pFilter = FilterFor(pCodec->codec_id);
    if (pFilter == nullptr) return;
    AVBSFContext* pBsf = nullptr;
    if (av_bsf_alloc(pFilter, &pBsf) < 0) return;
    BsfContextPtr bsf(pBsf);
    if (avcodec_parameters_from_context(pBsf->par_in, pCodec) < 0) return;
    if (avcodec_parameters_from_context(pBsf->par_out, pCodec) < 0) return;
    pBsf->time_base_in = pCodec->time_base;
    if (av_bsf_init(pBsf) < 0) return;
    m_pBsf = std::move(bsf);
}

void CVideoPath::Close() {
    m_pBsf.reset();
    m_pPicture.reset();
    m_pCodec.reset();
    m_clock = nullptr;
    m_bDrained = false;
    m_keyPacketTimes.clear();
    m_nPicturesFrom = std::numeric_limits<int64_t>::min();
}

const char* CVideoPath::FilterName() const { return m_pBsf != nullptr ? m_pBsf->filter->name : nullptr; }

CVideoPath::Delivery CVideoPath::Deliver(AVPacket* pPacket, CFrameBuffer* pBuffer, FrameInfo* pFrame) {
    if (m_pBsf != nullptr) return Filter(pPacket, pBuffer, pFrame);
    if (m_pCodec != nullptr) return Decode(pPacket, pBuffer, pFrame);
    return Delivery{};
}

CVideoPath::Delivery CVideoPath::Filter(AVPacket* pPacket, CFrameBuffer* pBuffer, FrameInfo* pFrame) {
    Delivery delivery;
    AVBSFContext* pBsf = m_pBsf.get();
    if (av_bsf_send_packet(pBsf, pPacket) != 0 || av_bsf_receive_packet(pBsf, pPacket) != 0) {
        av_bsf_flush(pBsf);
        return delivery;
    }
    const size_t nSize = pPacket->size > 0 ? static_cast<size_t>(pPacket->size) : 0;
    uint8_t* pBytes = pBuffer->For(nSize);
    if (pBytes != nullptr) {
        if (nSize > 0) std::memcpy(pBytes, pPacket->data, nSize);
        pFrame->pData = pBytes;
        pFrame->nDataLen = static_cast<uint32_t>(nSize);
        const bool bKey = (pPacket->flags & AV_PKT_FLAG_KEY) != 0 && nSize > 0;
        pFrame->nFrameType = bKey ? ZAZAVO_FRAME_VIDEO_KEY : ZAZAVO_FRAME_VIDEO;
        delivery.bPayload = nSize > 0;
        delivery.bKey = bKey;
    }
    // Every packet is filtered on its own; nothing is held back.
    av_bsf_flush(pBsf);
    return delivery;
}

// A decoder with delay gives the picture of an earlier packet: the picture
// carries its own time, and it is a key picture when the decoder says so or
// when it comes from a packet flagged key.
CVideoPath::Delivery CVideoPath::Decode(AVPacket* pPacket, CFrameBuffer* pBuffer, FrameInfo* pFrame) {
    AVFrame* pPicture = m_pPicture.get();
    if (pPicture == nullptr) return Delivery{};
    av_frame_unref(pPicture);
    if ((pPacket->flags & AV_PKT_FLAG_KEY) != 0 && pPacket->pts != AV_NOPTS_VALUE) NoteKeyPacket(pPacket->pts);
    if (avcodec_send_packet(m_pCodec.get(), pPacket) != 0) return Delivery{};
    if (avcodec_receive_frame(m_pCodec.get(), pPicture) != 0) return Delivery{};
    return DeliverPicture(pPicture, pBuffer, pFrame);
}

void CVideoPath::NoteKeyPacket(int64_t nPts) {
    if (m_keyPacketTimes.size() >= kKeyPacketTimes) m_keyPacketTimes.erase(m_keyPacketTimes.begin());
    m_keyPacketTimes.push_back(nPts);
}

bool CVideoPath::IsKeyPacketTime(int64_t nPts) const {
    return std::find(m_keyPacketTimes.begin(), m_keyPacketTimes.end(), nPts) != m_keyPacketTimes.end();
}

bool CVideoPath::Drain(CFrameBuffer* pBuffer, FrameInfo* pFrame, Delivery* pDelivery) {
    AVFrame* pPicture = m_pPicture.get();
    if (!DecodesPictures() || pPicture == nullptr) return false;
    if (!m_bDrained) {
        m_bDrained = true;
        if (avcodec_send_packet(m_pCodec.get(), nullptr) != 0) return false;
    }
    av_frame_unref(pPicture);
    if (avcodec_receive_frame(m_pCodec.get(), pPicture) != 0) return false;
    pFrame->nFrameType = ZAZAVO_FRAME_PICTURE;
    pFrame->nTimeStamp = 0;
    *pDelivery = DeliverPicture(pPicture, pBuffer, pFrame);
    return true;
}

CVideoPath::Delivery CVideoPath::DeliverPicture(AVFrame* pPicture, CFrameBuffer* pBuffer, FrameInfo* pFrame) {
    Delivery delivery;
    const int64_t nPts =
        pPicture->best_effort_timestamp != AV_NOPTS_VALUE ? pPicture->best_effort_timestamp : pPicture->pts;
    const uint64_t nTime = nPts != AV_NOPTS_VALUE ? m_clock(nPts) : pFrame->nTimeStamp;
    if (static_cast<int64_t>(nTime) < m_nPicturesFrom) return delivery;
    m_nPicturesFrom = std::numeric_limits<int64_t>::min();
    delivery.bPicture = true;
    pFrame->nTimeStamp = nTime;
    const bool bKey = pPicture->key_frame != 0 || (nPts != AV_NOPTS_VALUE && IsKeyPacketTime(nPts));
    delivery.bPayload = CopyPicture(pPicture, bKey, pBuffer, pFrame);
    delivery.bKey = bKey && delivery.bPayload;
    return delivery;
}

// Stores the picture as planar YUV 4:2:0 (reader/picture_layout.h). Pixel
// formats that cannot be delivered, empty pictures and sizes that would not
// fit 32-bit lengths deliver no payload.
bool CVideoPath::CopyPicture(const AVFrame* pPicture, bool bKey, CFrameBuffer* pBuffer, FrameInfo* pFrame) {
    const uint32_t nTotal = Yuv420Size(pPicture);
    if (nTotal == 0) return false;
    uint8_t* pBytes = pBuffer->For(nTotal);
    if (pBytes == nullptr || !WriteYuv420(pPicture, pBytes)) return false;
    pFrame->pData = pBytes;
    pFrame->nWidth = static_cast<uint32_t>(pPicture->width);
    pFrame->nHeight = static_cast<uint32_t>(pPicture->height);
    pFrame->nDataFormat = ZAZAVO_DATA_YUV420;
    pFrame->nDataLen = nTotal;
    pFrame->nFrameType = bKey ? ZAZAVO_FRAME_PICTURE_KEY : ZAZAVO_FRAME_PICTURE;
    return true;
}

void CVideoPath::Flush() {
    if (DecodesPictures()) avcodec_flush_buffers(m_pCodec.get());
    m_bDrained = false;
    m_nPicturesFrom = std::numeric_limits<int64_t>::min();
}
