/*
 * Maps enhanced FLV FourCCs to FFmpeg codec ids and builds codec parameters for such streams from
 * FFmpeg's own, the sequence-start configuration and the first coded frame. The configuration
 * becomes padded extradata. The picture size, and the audio rate, channels and sample format, are
 * then filled in by opening a decoder on the new parameters; where it does not yet know them, the
 * first frame is fed to it and the decoder is drained. Opus instead takes a fixed rate and the
 * channel count from its header.
 */
#include "reader/flv/flv_enhanced_codecs.h"

#include <algorithm>
#include <cstring>

#include "reader/flv/flv_enhanced.h"
#include "reader/flv/flv_hevc_packet.h"
#include "reader/stream_decoder.h"

namespace {

bool SetExtradata(AVCodecParameters* pCodec, const std::vector<uint8_t>& config) {
    // Old extradata is freed first, so a copy taken over from FFmpeg's stream is replaced rather
    // than kept alongside; an empty config leaves no extradata and still succeeds.
    av_freep(&pCodec->extradata);
    pCodec->extradata_size = 0;
    if (config.empty()) return true;
    // FFmpeg's parsers and decoders expect to be able to read the zeroed padding past the end.
    auto* pExtradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (pExtradata == nullptr) return false;
    std::memcpy(pExtradata, config.data(), config.size());
    pCodec->extradata = pExtradata;
    pCodec->extradata_size = static_cast<int>(config.size());
    return true;
}

// Feeds one frame's bytes to the decoder and takes what comes out, so that
// the decoder knows the stream's format.
void DecodeOneFrame(AVCodecContext* pDecoder, const std::vector<uint8_t>& frame) {
    PacketPtr packet(av_packet_alloc());
    FramePtr samples(av_frame_alloc());
    if (frame.empty() || packet == nullptr || samples == nullptr ||
        av_new_packet(packet.get(), static_cast<int>(frame.size())) < 0) {
        return;
    }
    std::copy(frame.begin(), frame.end(), packet->data);
    // If the packet gives no frame at once, sending nullptr drains the decoder for one. Any frame
    // is discarded; only the decoder's fields matter.
    if (avcodec_send_packet(pDecoder, packet.get()) >= 0 && avcodec_receive_frame(pDecoder, samples.get()) < 0 &&
        avcodec_send_packet(pDecoder, nullptr) >= 0) {
        avcodec_receive_frame(pDecoder, samples.get());
    }
}

// FFmpeg's analysis cannot tell the picture size of a stream whose codec it
// did not know: a decoder finds it in the configuration record when it opens,
// or else in the first frame.
void FindPictureSize(AVCodecParameters* pVideo, const std::vector<uint8_t>& frame) {
    CodecContextPtr decoder = OpenStreamDecoder(pVideo);
    PacketPtr packet(av_packet_alloc());
    FramePtr picture(av_frame_alloc());
    if (decoder == nullptr || packet == nullptr || picture == nullptr) return;
    const auto known = [&decoder] { return decoder->width > 0 && decoder->height > 0; };
    // The first frame is tried only when opening alone did not give the size, and it is flagged as
    // a key frame since it is the first one decoded.
    if (!known() && !frame.empty() && av_new_packet(packet.get(), static_cast<int>(frame.size())) >= 0) {
        std::memcpy(packet->data, frame.data(), frame.size());
        packet->flags |= AV_PKT_FLAG_KEY;
        if (avcodec_send_packet(decoder.get(), packet.get()) >= 0 &&
            avcodec_receive_frame(decoder.get(), picture.get()) < 0 && !known() &&
            avcodec_send_packet(decoder.get(), nullptr) >= 0) {
            avcodec_receive_frame(decoder.get(), picture.get());
        }
    }
    // With no size found, the parameters keep the size they were copied with.
    if (!known()) return;
    pVideo->width = decoder->width;
    pVideo->height = decoder->height;
}

// The rate, channels and sample format that FFmpeg gave the stream come from
// the constant first byte the tags were rewritten to, not from the audio: a
// decoder opened on the configuration record knows them (FLAC; AAC's are
// read from its record), or else once it decoded the first frame (MP3,
// AC-3); otherwise they are left unknown (0).
void TakeAudioFormat(AVCodecParameters* pAudio, const std::vector<uint8_t>& firstFrame) {
    // Clearing these first stops the opened decoder from starting with the rewritten tags'
    // constant values, so a nonzero rate afterwards came from the audio itself.
    av_channel_layout_uninit(&pAudio->ch_layout);
    pAudio->sample_rate = 0;
    const CodecContextPtr decoder = OpenStreamDecoder(pAudio);
    if (decoder != nullptr && decoder->sample_rate <= 0) DecodeOneFrame(decoder.get(), firstFrame);
    int nRate = decoder != nullptr ? decoder->sample_rate : 0;
    int nChannels = decoder != nullptr ? decoder->ch_layout.nb_channels : 0;
    // For AAC the record decides the rate and channels; a record that cannot be read leaves them
    // unknown.
    if (pAudio->codec_id == AV_CODEC_ID_AAC &&
        !ReadAacConfig(pAudio->extradata, static_cast<size_t>(pAudio->extradata_size), &nRate, &nChannels)) {
        nRate = 0;
    }
    const bool bKnown = decoder != nullptr && nRate > 0 && nChannels > 0;
    pAudio->sample_rate = bKnown ? nRate : 0;
    pAudio->format = bKnown ? decoder->sample_fmt : AV_SAMPLE_FMT_NONE;
    // The layout is the default order for the channel count: 2 gives stereo.
    if (bKnown) av_channel_layout_default(&pAudio->ch_layout, nChannels);
}

}  // namespace

std::string FourCcText(uint32_t nFourCc) {
    std::string text;
    // Bytes go most significant first: 0x41420143 gives "AB?C".
    for (int nShift = 24; nShift >= 0; nShift -= 8) {
        const char c = static_cast<char>((nFourCc >> nShift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

AVCodecID FlvExVideoCodec(uint32_t nFourCc, const std::vector<uint8_t>& config, int* pLengthSize) {
    switch (nFourCc) {
        case MakeFourCc('h', 'v', 'c', '1'):
            // Only hvc1 and avc1 check the record and write *pLengthSize; AV1 and VP9 accept any
            // configuration and leave it untouched.
            return CheckHevcConfigRecord(config.data(), config.size(), pLengthSize) ? AV_CODEC_ID_HEVC
                                                                                    : AV_CODEC_ID_NONE;
        case MakeFourCc('a', 'v', 'c', '1'):
            return CheckAvcConfigRecord(config.data(), config.size(), pLengthSize) ? AV_CODEC_ID_H264
                                                                                   : AV_CODEC_ID_NONE;
        case MakeFourCc('a', 'v', '0', '1'):
            return AV_CODEC_ID_AV1;
        case MakeFourCc('v', 'p', '0', '9'):
            return AV_CODEC_ID_VP9;
        default:
            return AV_CODEC_ID_NONE;
    }
}

AVCodecID FlvExAudioCodec(uint32_t nFourCc) {
    switch (nFourCc) {
        case MakeFourCc('O', 'p', 'u', 's'):
            return AV_CODEC_ID_OPUS;
        case MakeFourCc('m', 'p', '4', 'a'):
            return AV_CODEC_ID_AAC;
        case MakeFourCc('f', 'L', 'a', 'C'):
            return AV_CODEC_ID_FLAC;
        case MakeFourCc('.', 'm', 'p', '3'):
            return AV_CODEC_ID_MP3;
        case MakeFourCc('a', 'c', '-', '3'):
            return AV_CODEC_ID_AC3;
        case MakeFourCc('e', 'c', '-', '3'):
            return AV_CODEC_ID_EAC3;
        default:
            return AV_CODEC_ID_NONE;
    }
}

CodecParametersPtr MakeFlvExVideoCodec(const AVCodecParameters* pStream, AVCodecID nCodec,
                                       const FlvExConfigs& configs) {
    CodecParametersPtr codec(avcodec_parameters_alloc());
    if (codec == nullptr || avcodec_parameters_copy(codec.get(), pStream) < 0) return nullptr;
    codec->codec_id = nCodec;
    // The FLV tag is cleared so that it is not taken as the new codec's tag.
    codec->codec_tag = 0;
    // VP9 keeps the extradata copied from FFmpeg's stream instead of the sequence start's.
    if (nCodec != AV_CODEC_ID_VP9 && !SetExtradata(codec.get(), configs.videoConfig)) return nullptr;
    FindPictureSize(codec.get(), configs.firstVideoFrame);
    return codec;
}

CodecParametersPtr MakeFlvExAudioCodec(const AVCodecParameters* pStream, const FlvExConfigs& configs) {
    const AVCodecID nCodec = FlvExAudioCodec(configs.nAudioFourCc);
    CodecParametersPtr codec(avcodec_parameters_alloc());
    // Audio whose FourCC FlvExAudioCodec does not know, or that has no decoder, gives nullptr, and
    // SetUpAudio then drops it.
    if (nCodec == AV_CODEC_ID_NONE || avcodec_find_decoder(nCodec) == nullptr || codec == nullptr ||
        avcodec_parameters_copy(codec.get(), pStream) < 0 || !SetExtradata(codec.get(), configs.audioConfig)) {
        return nullptr;
    }
    codec->codec_id = nCodec;
    codec->codec_tag = 0;
    if (nCodec == AV_CODEC_ID_OPUS) {
        // Opus takes its rate and channels from a fixed value and its header instead of from a
        // decoder.
        codec->sample_rate = kOpusSampleRate;
        av_channel_layout_uninit(&codec->ch_layout);
        av_channel_layout_default(&codec->ch_layout,
                                  OpusHeadChannels(configs.audioConfig.data(), configs.audioConfig.size()));
    } else {
        TakeAudioFormat(codec.get(), configs.firstAudioFrame);
    }
    return codec;
}
