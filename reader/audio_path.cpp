/*
 * Decodes one audio stream and converts it to 8000 Hz mono signed 16-bit samples in a caller's
 * frame buffer. Open sets up the decoder, a reusable frame and a resampler for the decoder's
 * stated format, and Resample rebuilds the resampler whenever a decoded frame's layout, format or
 * rate differs from the one recorded. Drain first empties the decoder and then the resampler, each
 * once. Flush or Close clears those two flags so that draining can happen again.
 */
#include "reader/audio_path.h"

#include "reader/stream_decoder.h"

bool CAudioPath::Open(const AVCodecParameters* pParameters) {
    Close();
    m_pCodec = OpenStreamDecoder(pParameters);
    if (m_pCodec == nullptr) return false;
    m_pSamples.reset(av_frame_alloc());
    const AVCodecContext* pCodec = m_pCodec.get();
    // The result is not checked: a failed build leaves no resampler, and the first decoded frame
    // then builds one in Resample.
    BuildResampler(pCodec->ch_layout, pCodec->sample_fmt, pCodec->sample_rate);
    return true;
}

void CAudioPath::Close() {
    DropResampler();
    m_pSamples.reset();
    m_pCodec.reset();
    m_bDecoderDrained = false;
    m_bResamplerDrained = false;
}

bool CAudioPath::BuildResampler(const AVChannelLayout& layout, int nFormat, int nRate) {
    DropResampler();
    // A decoder that knows only the channel count gets the usual layout for it.
    AVChannelLayout input{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&input, layout.nb_channels);
    } else if (av_channel_layout_copy(&input, &layout) < 0) {
        return false;
    }
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* pSwr = nullptr;
    const int nResult = swr_alloc_set_opts2(&pSwr, &mono, AV_SAMPLE_FMT_S16, 8000, &input,
                                            static_cast<AVSampleFormat>(nFormat), nRate, 0, nullptr);
    av_channel_layout_uninit(&input);
    SwrContextPtr swr(pSwr);
    if (nResult < 0 || swr == nullptr || swr_init(swr.get()) < 0) return false;
    // The layout is kept as given, unspecified order included, so that frames in the same layout
    // compare equal in Resample instead of rebuilding the resampler each time.
    if (av_channel_layout_copy(&m_swrLayout, &layout) < 0) return false;
    m_pSwr = std::move(swr);
    m_nSwrFormat = nFormat;
    m_nSwrRate = nRate;
    return true;
}

void CAudioPath::DropResampler() {
    m_pSwr.reset();
    av_channel_layout_uninit(&m_swrLayout);
    m_nSwrFormat = AV_SAMPLE_FMT_NONE;
    m_nSwrRate = 0;
}

void CAudioPath::Decode(AVPacket* pPacket, bool bOwnStream, CFrameBuffer* pBuffer, FrameInfo* pFrame) {
    // Set before any early return, so a packet that yields no samples still gives a PCM16 audio
    // record.
    pFrame->nDataFormat = ZAZAVO_DATA_PCM16;
    pFrame->nFrameType = ZAZAVO_FRAME_AUDIO;
    if (m_pCodec == nullptr || !bOwnStream || m_pSamples == nullptr) return;
    if (avcodec_send_packet(m_pCodec.get(), pPacket) < 0) return;
    AVFrame* pSamples = m_pSamples.get();
    av_frame_unref(pSamples);
    if (avcodec_receive_frame(m_pCodec.get(), pSamples) < 0) return;
    Resample(pSamples, pBuffer, pFrame);
}

void CAudioPath::Resample(const AVFrame* pSamples, CFrameBuffer* pBuffer, FrameInfo* pFrame) {
    // Decoded audio that changed its layout, format or rate gets a new
    // resampler; feeding the old one would read the planes wrongly.
    const bool bSameInput = m_pSwr != nullptr && av_channel_layout_compare(&m_swrLayout, &pSamples->ch_layout) == 0 &&
                            m_nSwrFormat == pSamples->format && m_nSwrRate == pSamples->sample_rate;
    if (!bSameInput && !BuildResampler(pSamples->ch_layout, pSamples->format, pSamples->sample_rate)) return;
    // Room for every sample that this call can give, buffered ones included.
    const int nCapacity = swr_get_out_samples(m_pSwr.get(), pSamples->nb_samples);
    if (nCapacity < 0) return;
    // Two bytes per mono 16-bit sample; 1024 input samples at 44100 Hz give about 186 output
    // samples, plus any the resampler held.
    uint8_t* pBytes = pBuffer->For(static_cast<size_t>(nCapacity) * 2);
    if (pBytes == nullptr) return;
    const int nConverted = swr_convert(m_pSwr.get(), &pBytes, nCapacity,
                                       const_cast<const uint8_t**>(pSamples->extended_data), pSamples->nb_samples);
    if (nConverted < 0) return;
    pFrame->pData = pBytes;
    pFrame->nDataLen = static_cast<uint32_t>(nConverted) * 2;
}

// The resampler's own delay is about 2 ms.
bool CAudioPath::Drain(CFrameBuffer* pBuffer, FrameInfo* pFrame) {
    if (m_pCodec == nullptr || m_pSamples == nullptr) return false;
    if (!m_bDecoderDrained) {
        m_bDecoderDrained = true;
        // The null packet puts the decoder into draining mode; the flag keeps it from being sent
        // twice.
        avcodec_send_packet(m_pCodec.get(), nullptr);
    }
    AVFrame* pSamples = m_pSamples.get();
    av_frame_unref(pSamples);
    pFrame->nDataFormat = ZAZAVO_DATA_PCM16;
    pFrame->nFrameType = ZAZAVO_FRAME_AUDIO;
    if (avcodec_receive_frame(m_pCodec.get(), pSamples) == 0) {
        Resample(pSamples, pBuffer, pFrame);
        return true;
    }
    if (m_pSwr == nullptr || m_bResamplerDrained) return false;
    // Set before the checks, so an empty or failed flush of the resampler is not tried again.
    m_bResamplerDrained = true;
    const int nCapacity = swr_get_out_samples(m_pSwr.get(), 0);
    if (nCapacity <= 0) return false;
    uint8_t* pBytes = pBuffer->For(static_cast<size_t>(nCapacity) * 2);
    if (pBytes == nullptr) return false;
    // With no input, swr_convert gives only the samples it still buffers.
    const int nConverted = swr_convert(m_pSwr.get(), &pBytes, nCapacity, nullptr, 0);
    if (nConverted <= 0) return false;
    pFrame->pData = pBytes;
    pFrame->nDataLen = static_cast<uint32_t>(nConverted) * 2;
    return true;
}

void CAudioPath::Flush() {
    if (m_pCodec != nullptr) avcodec_flush_buffers(m_pCodec.get());
    if (m_pSwr != nullptr) {
        swr_close(m_pSwr.get());
        // Reinitialising drops the buffered samples but keeps the configuration; if that fails,
        // the resampler is dropped and the next frame builds a new one.
        if (swr_init(m_pSwr.get()) < 0) m_pSwr.reset();
    }
    m_bDecoderDrained = false;
    m_bResamplerDrained = false;
}
