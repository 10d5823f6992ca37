#include "reader/video_path.h"

#include <algorithm>
#include <cstring>

#include "reader/flv/avc_picture_size.h"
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

// The codec's parameters with another configuration record as extradata.
bool SetRecord(AVCodecParameters* pParameters, const std::vector<uint8_t>& record) {
    auto* pExtradata = static_cast<uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (pExtradata == nullptr) return false;
    std::memcpy(pExtradata, record.data(), record.size());
    av_freep(&pParameters->extradata);
    pParameters->extradata = pExtradata;
    pParameters->extradata_size = static_cast<int>(record.size());
    return true;
}

}  // namespace

void CVideoPath::Open(const AVCodecParameters* pParameters, Clock clock) {
    Close();
    m_clock = std::move(clock);
    m_pPicture.reset(av_frame_alloc());
    m_pCodec = OpenStreamDecoder(pParameters);
    if (m_pCodec == nullptr) return;
    m_pBsf = MakeFilter(nullptr);
    if (m_pBsf != nullptr && m_pBsf->par_in->extradata_size > 0) {
        const uint8_t* pExtradata = m_pBsf->par_in->extradata;
        m_filterRecord.assign(pExtradata, pExtradata + m_pBsf->par_in->extradata_size);
    }
}

// The filter of the decoder's codec, with the decoder's extradata or the
// record given; nullptr for codecs without one or when it cannot be made.
BsfContextPtr CVideoPath::MakeFilter(const std::vector<uint8_t>* pRecord) const {
    const AVCodecContext* pCodec = m_pCodec.get();
    const AVBitStreamFilter* pFilter = FilterFor(pCodec->codec_id);
    if (pFilter == nullptr) return nullptr;
    AVBSFContext* pBsf = nullptr;
    if (av_bsf_alloc(pFilter, &pBsf) < 0) return nullptr;
    BsfContextPtr bsf(pBsf);
    if (avcodec_parameters_from_context(pBsf->par_in, pCodec) < 0) return nullptr;
    if (avcodec_parameters_from_context(pBsf->par_out, pCodec) < 0) return nullptr;
    if (pRecord != nullptr && !SetRecord(pBsf->par_in, *pRecord)) return nullptr;
    pBsf->time_base_in = pCodec->time_base;
    if (av_bsf_init(pBsf) < 0) return nullptr;
    return bsf;
}

void CVideoPath::UseConfig(const CVideoConfigHistory::ConfigPtr& config) {
    if (config == nullptr || config == m_pConfig || m_pBsf == nullptr) return;
    m_pConfig = config;
    if (config->record == m_filterRecord) return;
    // A record the filter cannot take leaves the one in use: the pictures
    // then decode as they did without it.
    BsfContextPtr bsf = MakeFilter(&config->record);
    if (bsf == nullptr) return;
    m_pBsf = std::move(bsf);
    m_filterRecord = config->record;
    FindPictureSize(config->record);
}

// The size that the record's sequence parameter set states: read from the
// record for H.264, from a decoder opened with it for H.265 (it reads the
// parameter sets when it opens).
void CVideoPath::FindPictureSize(const std::vector<uint8_t>& record) {
    m_nConfigWidth = 0;
    m_nConfigHeight = 0;
    const AVCodecID nCodec = m_pCodec->codec_id;
    if (nCodec == AV_CODEC_ID_H264) {
        AvcPictureSize size;
        if (!ReadAvcPictureSize(record.data(), record.size(), &size)) return;
        m_nConfigWidth = size.nWidth;
        m_nConfigHeight = size.nHeight;
        return;
    }
    CodecParametersPtr parameters(avcodec_parameters_alloc());
    if (parameters == nullptr || avcodec_parameters_from_context(parameters.get(), m_pCodec.get()) < 0 ||
        !SetRecord(parameters.get(), record)) {
        return;
    }
    parameters->width = 0;
    parameters->height = 0;
    const CodecContextPtr decoder = OpenStreamDecoder(parameters.get());
    if (decoder == nullptr || decoder->width <= 0 || decoder->height <= 0) return;
    m_nConfigWidth = decoder->width;
    m_nConfigHeight = decoder->height;
}

bool CVideoPath::ConfigPictureSize(int* pWidth, int* pHeight) const {
    if (m_nConfigWidth <= 0 || m_nConfigHeight <= 0) return false;
    *pWidth = m_nConfigWidth;
    *pHeight = m_nConfigHeight;
    return true;
}

void CVideoPath::Close() {
    m_pBsf.reset();
    m_pConfig.reset();
    m_filterRecord.clear();
    m_nConfigWidth = 0;
    m_nConfigHeight = 0;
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
