#include "reader/stream_decoder.h"

CodecContextPtr OpenStreamDecoder(const AVStream* pStream) {
    const AVCodec* pDecoder = avcodec_find_decoder(pStream->codecpar->codec_id);
    if (pDecoder == nullptr) return nullptr;
    CodecContextPtr codec(avcodec_alloc_context3(pDecoder));
    if (codec == nullptr) return nullptr;
    if (avcodec_parameters_to_context(codec.get(), pStream->codecpar) < 0 ||
        avcodec_open2(codec.get(), pDecoder, nullptr) < 0) {
        return nullptr;
    }
    return codec;
}
