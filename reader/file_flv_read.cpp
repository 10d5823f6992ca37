// Frame reading: one demuxed packet per call, delivered as Annex B video, a
// decoded YUV 4:2:0 picture, 8000 Hz mono 16-bit PCM, or unchanged bytes.
#include <cstring>
#include <limits>

#include "reader/file_flv.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// No payload is ever larger than this; a bigger picture is not delivered.
constexpr size_t kMaxFrameBytes = size_t{512} * 1024 * 1024;

// 8-bit planar YUV whose chroma is subsampled by at most 2 in each direction:
// the layouts from which a 4:2:0 picture can be copied row by row.
bool IsCopyableYuv(int nFormat) {
    const AVPixFmtDescriptor* pDesc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(nFormat));
    if (pDesc == nullptr || pDesc->nb_components < 3) return false;
    const uint64_t kExcluded = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                               AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BE;
    if ((pDesc->flags & kExcluded) != 0 || (pDesc->flags & AV_PIX_FMT_FLAG_PLANAR) == 0) return false;
    if (pDesc->log2_chroma_w > 1 || pDesc->log2_chroma_h > 1) return false;
    for (int i = 0; i < 3; ++i) {
        const AVComponentDescriptor& comp = pDesc->comp[i];
        if (comp.plane != i || comp.depth != 8 || comp.step != 1 || comp.offset != 0 || comp.shift != 0) return false;
    }
    return true;
}

}  // namespace

void CFileFLV::ClearFrameBuffer() {
    // Only what the last frame wrote: everything behind it is still zero.
    if (m_nBufferDirty > 0) std::memset(m_frameBuffer.data(), 0, m_nBufferDirty);
    m_nBufferDirty = 0;
}

// The frame buffer, grown when nBytes do not fit; nullptr when they cannot.
uint8_t* CFileFLV::FrameBufferFor(size_t nBytes) {
    if (nBytes > kMaxFrameBytes) return nullptr;
    if (!m_frameBuffer.Grow(nBytes)) return nullptr;
    if (nBytes > m_nBufferDirty) m_nBufferDirty = nBytes;
    return m_frameBuffer.data();
}

int CFileFLV::ReadFrame(FrameInfo* pFrame, FrameInfo*) {
    if (m_pFormat == nullptr || m_pPacket == nullptr || pFrame == nullptr) return 1;
    ClearFrameBuffer();
    m_lastRead = LastRead{};
    AVPacket* pPacket = m_pPacket.get();
    if (ReadPacket(pPacket) < 0) {
        // Pictures that a decoder with delay still holds come after the
        // last packet.
        if (!DrainPicture(pFrame)) return 1;
    } else {
        PacketUnref unref(pPacket);
        switch (m_pFormat->streams[pPacket->stream_index]->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                DecodeVideoPacket(pPacket, pFrame);
                break;
            case AVMEDIA_TYPE_AUDIO:
                DecodeAudioPacket(pPacket, pFrame);
                break;
            default:
                CopyPacket(pPacket, pFrame);
                break;
        }
    }
    if (pFrame->nTimeStamp != 0) {
        m_nCurPos = pFrame->nTimeStamp;
    } else {
        pFrame->nTimeStamp = m_nCurPos;
    }
    return 0;
}

void CFileFLV::CopyPacket(const AVPacket* pPacket, FrameInfo* pFrame) {
    const size_t nSize = pPacket->size > 0 ? static_cast<size_t>(pPacket->size) : 0;
    uint8_t* pBuffer = FrameBufferFor(nSize);
    if (pBuffer == nullptr) return;
    if (nSize > 0) std::memcpy(pBuffer, pPacket->data, nSize);
    pFrame->pData = pBuffer;
    pFrame->nDataLen = static_cast<uint32_t>(nSize);
    pFrame->nFrameType = ZAZAVO_FRAME_OTHER;
}

// The packet's time on the recorder's clock, in microseconds.
uint64_t CFileFLV::VideoTimeOf(const AVPacket* pPacket) {
    if (pPacket->pts == AV_NOPTS_VALUE) {
        return m_nCurPos + static_cast<uint64_t>(1000000.0 / m_fileInfo.dFrameRate);
    }
    return VideoTimeOfPts(pPacket->pts);
}

uint64_t CFileFLV::VideoTimeOfPts(int64_t nPts) {
    const int64_t nPtsUs = av_rescale_q(nPts, m_pFormat->streams[m_nVideoIndex]->time_base, kMicroseconds);
    // A time before the stream's zero (decoder delay) counts as its zero.
    const uint64_t nTime = nPtsUs > 0 ? static_cast<uint64_t>(nPtsUs) : 0;
    if (nTime < m_fileInfo.nStartTime) {
        m_bRelativeTime = 1;
        return nTime + m_fileInfo.nStartTime;
    }
    return nTime;
}

void CFileFLV::DecodeVideoPacket(AVPacket* pPacket, FrameInfo* pFrame) {
    pFrame->nTimeStamp = VideoTimeOf(pPacket);
    // Packets of a second video stream carry their time only: the filter and
    // the decoder belong to the chosen stream. So do H.265 packets that did
    // not hold up when they were read.
    if (pPacket->stream_index != m_nVideoIndex) return;
    m_lastRead.bVideo = true;
    // A frame is a key frame only when it carries a payload: until one is
    // written, the record says "video, not key".
    pFrame->nFrameType = m_pBsf != nullptr || m_pVideoCodec == nullptr ? ZAZAVO_FRAME_VIDEO : ZAZAVO_FRAME_PICTURE;
    if (IsRejectedFlvHevcPacket(pPacket)) return;
    if (m_pBsf != nullptr) {
        FilterVideoPacket(pPacket, pFrame);
    } else if (m_pVideoCodec != nullptr) {
        DecodePicture(pPacket, pFrame);
    }
}

void CFileFLV::FilterVideoPacket(AVPacket* pPacket, FrameInfo* pFrame) {
    AVBSFContext* pBsf = m_pBsf.get();
    if (av_bsf_send_packet(pBsf, pPacket) != 0 || av_bsf_receive_packet(pBsf, pPacket) != 0) {
        av_bsf_flush(pBsf);
        return;
    }
    const size_t nSize = pPacket->size > 0 ? static_cast<size_t>(pPacket->size) : 0;
    uint8_t* pBuffer = FrameBufferFor(nSize);
    if (pBuffer != nullptr) {
        if (nSize > 0) std::memcpy(pBuffer, pPacket->data, nSize);
        pFrame->pData = pBuffer;
        pFrame->nDataLen = static_cast<uint32_t>(nSize);
        const bool bKey = (pPacket->flags & AV_PKT_FLAG_KEY) != 0 && nSize > 0;
        pFrame->nFrameType = bKey ? ZAZAVO_FRAME_VIDEO_KEY : ZAZAVO_FRAME_VIDEO;
        m_lastRead.bPayload = nSize > 0;
        m_lastRead.bKey = bKey;
    }
    // Every packet is filtered on its own; nothing is held back.
    av_bsf_flush(pBsf);
}

// A decoder with delay gives the picture of an earlier packet: the picture
// carries its own time and key flag.
void CFileFLV::DecodePicture(AVPacket* pPacket, FrameInfo* pFrame) {
    AVFrame* pPicture = m_pFrame.get();
    if (pPicture == nullptr) return;
    av_frame_unref(pPicture);
    if (avcodec_send_packet(m_pVideoCodec.get(), pPacket) != 0) return;
    if (avcodec_receive_frame(m_pVideoCodec.get(), pPicture) != 0) return;
    DeliverPicture(pPicture, pFrame);
}

bool CFileFLV::DrainPicture(FrameInfo* pFrame) {
    AVFrame* pPicture = m_pFrame.get();
    if (m_pVideoCodec == nullptr || m_pBsf != nullptr || pPicture == nullptr) return false;
    if (!m_bPictureDrained) {
        m_bPictureDrained = true;
        if (avcodec_send_packet(m_pVideoCodec.get(), nullptr) != 0) return false;
    }
    av_frame_unref(pPicture);
    if (avcodec_receive_frame(m_pVideoCodec.get(), pPicture) != 0) return false;
    m_lastRead.bVideo = true;
    pFrame->nFrameType = ZAZAVO_FRAME_PICTURE;
    pFrame->nTimeStamp = 0;
    DeliverPicture(pPicture, pFrame);
    return true;
}

void CFileFLV::DeliverPicture(AVFrame* pPicture, FrameInfo* pFrame) {
    const int64_t nPts =
        pPicture->best_effort_timestamp != AV_NOPTS_VALUE ? pPicture->best_effort_timestamp : pPicture->pts;
    const uint64_t nTime = nPts != AV_NOPTS_VALUE ? VideoTimeOfPts(nPts) : pFrame->nTimeStamp;
    if (static_cast<int64_t>(nTime) < m_nPicturesFrom) return;
    m_nPicturesFrom = std::numeric_limits<int64_t>::min();
    pFrame->nTimeStamp = nTime;
    const bool bKey = pPicture->key_frame != 0;
    m_lastRead.bPayload = CopyPicture(pPicture, bKey, pFrame);
    m_lastRead.bKey = bKey && m_lastRead.bPayload;
}

// Stores the picture as planar YUV 4:2:0, rows back to back: w*h bytes of
// luma, then two chroma planes of w/2 by h/2 (halves truncated). Chroma that
// is subsampled less (4:2:2, 4:4:4) is picked every other sample or row.
// Other pixel formats, empty pictures and sizes that would not fit 32-bit
// lengths deliver no payload.
bool CFileFLV::CopyPicture(const AVFrame* pPicture, bool bKey, FrameInfo* pFrame) {
    const int w = pPicture->width;
    const int h = pPicture->height;
    if (w <= 0 || h <= 0 || !IsCopyableYuv(pPicture->format)) return false;
    const uint64_t nLuma = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    const uint64_t nTotal = nLuma + nLuma / 2;
    if (nTotal > std::numeric_limits<uint32_t>::max()) return false;
    uint8_t* pBuffer = FrameBufferFor(static_cast<size_t>(nTotal));
    if (pBuffer == nullptr) return false;

    const AVPixFmtDescriptor* pDesc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pPicture->format));
    const int nRowStep = 2 >> pDesc->log2_chroma_h;  // source chroma rows per output row
    const int nColStep = 2 >> pDesc->log2_chroma_w;  // source chroma samples per output sample
    const size_t nWidth = static_cast<size_t>(w);
    const size_t nHalfWidth = nWidth / 2;
    for (int r = 0; r < h; ++r) {
        std::memcpy(pBuffer + r * nWidth, pPicture->data[0] + static_cast<ptrdiff_t>(r) * pPicture->linesize[0],
                    nWidth);
    }
    const size_t nOffsets[2] = {static_cast<size_t>(nLuma), static_cast<size_t>(nLuma + nLuma / 4)};
    for (int plane = 1; plane <= 2; ++plane) {
        for (int r = 0; r < h / 2; ++r) {
            const uint8_t* pSource =
                pPicture->data[plane] + static_cast<ptrdiff_t>(r) * nRowStep * pPicture->linesize[plane];
            uint8_t* pTarget = pBuffer + nOffsets[plane - 1] + (static_cast<size_t>(r) * nWidth) / 2;
            if (nColStep == 1) {
                std::memcpy(pTarget, pSource, nHalfWidth);
            } else {
                for (size_t x = 0; x < nHalfWidth; ++x) pTarget[x] = pSource[x * 2];
            }
        }
    }
    pFrame->pData = pBuffer;
    pFrame->nWidth = static_cast<uint32_t>(w);
    pFrame->nHeight = static_cast<uint32_t>(h);
    pFrame->nDataFormat = ZAZAVO_DATA_YUV420;
    pFrame->nDataLen = static_cast<uint32_t>(nTotal);
    pFrame->nFrameType = bKey ? ZAZAVO_FRAME_PICTURE_KEY : ZAZAVO_FRAME_PICTURE;
    return true;
}

void CFileFLV::DecodeAudioPacket(AVPacket* pPacket, FrameInfo* pFrame) {
    pFrame->nDataFormat = ZAZAVO_DATA_PCM16;
    pFrame->nFrameType = ZAZAVO_FRAME_AUDIO;
    // The decoder belongs to the chosen audio stream only.
    if (m_pAudioCodec == nullptr || pPacket->stream_index != m_nAudioIndex || m_pFrame == nullptr) return;
    if (avcodec_send_packet(m_pAudioCodec.get(), pPacket) < 0) return;
    AVFrame* pSamples = m_pFrame.get();
    av_frame_unref(pSamples);
    if (avcodec_receive_frame(m_pAudioCodec.get(), pSamples) < 0) return;
    ResampleAudio(pSamples, pFrame);
}

void CFileFLV::ResampleAudio(const AVFrame* pSamples, FrameInfo* pFrame) {
    // Decoded audio that changed its layout, format or rate gets a new
    // resampler; feeding the old one would read the planes wrongly.
    const bool bSameInput = m_pSwr != nullptr && av_channel_layout_compare(&m_swrLayout, &pSamples->ch_layout) == 0 &&
                            m_nSwrFormat == pSamples->format && m_nSwrRate == pSamples->sample_rate;
    if (!bSameInput && !BuildResampler(pSamples->ch_layout, pSamples->format, pSamples->sample_rate)) return;
    // Room for every sample that this call can give, buffered ones included.
    const int nCapacity = swr_get_out_samples(m_pSwr.get(), pSamples->nb_samples);
    if (nCapacity < 0) return;
    uint8_t* pBuffer = FrameBufferFor(static_cast<size_t>(nCapacity) * 2);
    if (pBuffer == nullptr) return;
    const int nConverted = swr_convert(m_pSwr.get(), &pBuffer, nCapacity,
                                       const_cast<const uint8_t**>(pSamples->extended_data), pSamples->nb_samples);
    if (nConverted < 0) return;
    pFrame->pData = pBuffer;
    pFrame->nDataLen = static_cast<uint32_t>(nConverted) * 2;
}
