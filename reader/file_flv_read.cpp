// Frame reading: one demuxed packet per call, delivered as Annex B video, a
// decoded YUV 4:2:0 picture, 8000 Hz mono 16-bit PCM, or unchanged bytes.
#include <algorithm>
#include <cstring>
#include <limits>

#include "reader/file_flv.h"
#include "reader/picture_layout.h"

namespace {

// No payload is ever larger than this; a bigger picture is not delivered.
constexpr size_t kMaxFrameBytes = size_t{512} * 1024 * 1024;
// Packets that give the picture decoder nothing (it is filling its delay, or
// the pictures belong before a sought key frame) are read on within one call
// up to this many; then the call answers with an empty picture record.
constexpr int kMaxPicturelessPackets = 64;
// Key packets whose times are kept to tell which pictures are key pictures.
constexpr size_t kKeyPacketTimes = 32;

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
    const FrameInfo callerFrame = *pFrame;
    for (int n = 1;; ++n) {
        const PacketOutcome outcome = ReadOnePacket(pFrame);
        if (outcome == PacketOutcome::End) return 1;
        if (outcome == PacketOutcome::Delivered || n >= kMaxPicturelessPackets) break;
        // A packet that gave the decoder no picture gives the host none
        // either: the record is filled from the next packet.
        *pFrame = callerFrame;
    }
    if (pFrame->nTimeStamp != 0) {
        m_nCurPos = pFrame->nTimeStamp;
    } else {
        pFrame->nTimeStamp = m_nCurPos;
    }
    return 0;
}

CFileFLV::PacketOutcome CFileFLV::ReadOnePacket(FrameInfo* pFrame) {
    ClearFrameBuffer();
    m_lastRead = LastRead{};
    AVPacket* pPacket = m_pPacket.get();
    if (ReadPacket(pPacket) < 0) {
        // Pictures that a decoder with delay still holds, and the samples
        // that the audio decoder and the resampler hold, come after the last
        // packet.
        return DrainPicture(pFrame) || DrainAudio(pFrame) ? PacketOutcome::Delivered : PacketOutcome::End;
    }
    PacketUnref unref(pPacket);
    NoteReadPacket(pPacket);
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
    const bool bDecodedVideo = pPacket->stream_index == m_nVideoIndex && m_pBsf == nullptr && m_pVideoCodec != nullptr;
    return bDecodedVideo && !m_lastRead.bPicture ? PacketOutcome::NoPicture : PacketOutcome::Delivered;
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

// A reader whose file gave no first video time decides the time domain at
// the first packet read.
uint64_t CFileFLV::VideoTimeOfPts(int64_t nPts) {
    const int64_t nPtsUs = av_rescale_q(nPts, m_pFormat->streams[m_nVideoIndex]->time_base, kMicroseconds);
    if (!m_bTimeDomainKnown) {
        m_bTimeDomainKnown = true;
        if (IsRelativeFirstTime(TimeFromOrigin(nPtsUs))) m_bRelativeTime = 1;
    }
    return static_cast<uint64_t>(FrameTimeOfUs(nPtsUs));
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
// carries its own time, and it is a key picture when the decoder says so or
// when it comes from a packet flagged key.
void CFileFLV::DecodePicture(AVPacket* pPacket, FrameInfo* pFrame) {
    AVFrame* pPicture = m_pFrame.get();
    if (pPicture == nullptr) return;
    av_frame_unref(pPicture);
    if ((pPacket->flags & AV_PKT_FLAG_KEY) != 0 && pPacket->pts != AV_NOPTS_VALUE) NoteKeyPacket(pPacket->pts);
    if (avcodec_send_packet(m_pVideoCodec.get(), pPacket) != 0) return;
    if (avcodec_receive_frame(m_pVideoCodec.get(), pPicture) != 0) return;
    DeliverPicture(pPicture, pFrame);
}

void CFileFLV::NoteKeyPacket(int64_t nPts) {
    if (m_keyPacketTimes.size() >= kKeyPacketTimes) m_keyPacketTimes.erase(m_keyPacketTimes.begin());
    m_keyPacketTimes.push_back(nPts);
}

bool CFileFLV::IsKeyPacketTime(int64_t nPts) const {
    return std::find(m_keyPacketTimes.begin(), m_keyPacketTimes.end(), nPts) != m_keyPacketTimes.end();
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
    m_lastRead.bPicture = true;
    pFrame->nTimeStamp = nTime;
    const bool bKey = pPicture->key_frame != 0 || (nPts != AV_NOPTS_VALUE && IsKeyPacketTime(nPts));
    m_lastRead.bPayload = CopyPicture(pPicture, bKey, pFrame);
    m_lastRead.bKey = bKey && m_lastRead.bPayload;
}

// Stores the picture as planar YUV 4:2:0 (reader/picture_layout.h). Pixel
// formats that cannot be delivered, empty pictures and sizes that would not
// fit 32-bit lengths deliver no payload.
bool CFileFLV::CopyPicture(const AVFrame* pPicture, bool bKey, FrameInfo* pFrame) {
    const uint32_t nTotal = Yuv420Size(pPicture);
    if (nTotal == 0) return false;
    uint8_t* pBuffer = FrameBufferFor(nTotal);
    if (pBuffer == nullptr || !WriteYuv420(pPicture, pBuffer)) return false;
    pFrame->pData = pBuffer;
    pFrame->nWidth = static_cast<uint32_t>(pPicture->width);
    pFrame->nHeight = static_cast<uint32_t>(pPicture->height);
    pFrame->nDataFormat = ZAZAVO_DATA_YUV420;
    pFrame->nDataLen = nTotal;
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

// After the last packet: what the audio decoder still holds, then what the
// resampler holds (its filter delay, about 2 ms), one record a call.
bool CFileFLV::DrainAudio(FrameInfo* pFrame) {
    if (m_pAudioCodec == nullptr || m_pFrame == nullptr) return false;
    if (!m_bAudioDecoderDrained) {
        m_bAudioDecoderDrained = true;
        avcodec_send_packet(m_pAudioCodec.get(), nullptr);
    }
    AVFrame* pSamples = m_pFrame.get();
    av_frame_unref(pSamples);
    pFrame->nDataFormat = ZAZAVO_DATA_PCM16;
    pFrame->nFrameType = ZAZAVO_FRAME_AUDIO;
    if (avcodec_receive_frame(m_pAudioCodec.get(), pSamples) == 0) {
        ResampleAudio(pSamples, pFrame);
        return true;
    }
    if (m_pSwr == nullptr || m_bResamplerDrained) return false;
    m_bResamplerDrained = true;
    const int nCapacity = swr_get_out_samples(m_pSwr.get(), 0);
    if (nCapacity <= 0) return false;
    uint8_t* pBuffer = FrameBufferFor(static_cast<size_t>(nCapacity) * 2);
    if (pBuffer == nullptr) return false;
    const int nConverted = swr_convert(m_pSwr.get(), &pBuffer, nCapacity, nullptr, 0);
    if (nConverted <= 0) return false;
    pFrame->pData = pBuffer;
    pFrame->nDataLen = static_cast<uint32_t>(nConverted) * 2;
    return true;
}
