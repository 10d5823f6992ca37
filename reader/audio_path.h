// The audio of the stream played, delivered as 8000 Hz mono 16-bit PCM: its
// decoder and the resampler to that format. Every seek flushes both, so that
// the audio after it starts as it does after opening, and at the end of the
// file both give what they still hold.
#pragma once

#include "duruzuruz_ova.h"
#include "reader/ffmpeg_ptr.h"
#include "reader/frame_buffer.h"

class CAudioPath {
public:
    CAudioPath() = default;
    ~CAudioPath() { Close(); }
    CAudioPath(const CAudioPath&) = delete;
    CAudioPath& operator=(const CAudioPath&) = delete;

    // Opens the decoder of a stream (its codec parameters) and a resampler
    // for what it decodes;
    // false when the stream cannot be decoded (its packets then give records
    // without samples).
    bool Open(const AVCodecParameters* pParameters);
    void Close();
    bool HasDecoder() const { return m_pCodec != nullptr; }

    // Fills the record of an audio packet; samples only from a packet of the
    // stream opened (bOwnStream) and only when the decoder gives some.
    void Decode(AVPacket* pPacket, bool bOwnStream, CFrameBuffer* pBuffer, FrameInfo* pFrame);
    // After the last packet: what the decoder still holds, then what the
    // resampler holds, one record a call; false when nothing is left.
    bool Drain(CFrameBuffer* pBuffer, FrameInfo* pFrame);
    // Forgets what the decoder and the resampler hold.
    void Flush();

private:
    bool BuildResampler(const AVChannelLayout& layout, int nFormat, int nRate);
    void DropResampler();
    void Resample(const AVFrame* pSamples, CFrameBuffer* pBuffer, FrameInfo* pFrame);

    CodecContextPtr m_pCodec;
    FramePtr m_pSamples;
    SwrContextPtr m_pSwr;
    // What the resampler was built for; it is rebuilt when decoded audio
    // arrives in another layout, format or rate.
    AVChannelLayout m_swrLayout{};
    int m_nSwrFormat = AV_SAMPLE_FMT_NONE;
    int m_nSwrRate = 0;
    // At the end of the file the decoder was told so, and the resampler gave
    // what it held.
    bool m_bDecoderDrained = false;
    bool m_bResamplerDrained = false;
};
