/*
 * Looks up the decoder for the stream's codec id, allocates a context for it, copies the stream's
 * parameters into the context and opens it. If any step fails, the result is nullptr and the
 * context is dropped.
 */
#include "reader/stream_decoder.h"

CodecContextPtr OpenStreamDecoder(const AVCodecParameters* pCodec) {
    if (pCodec == nullptr) return nullptr;
    const AVCodec* pDecoder = avcodec_find_decoder(pCodec->codec_id);
    if (pDecoder == nullptr) return nullptr;
    CodecContextPtr codec(avcodec_alloc_context3(pDecoder));
    if (codec == nullptr) return nullptr;
    if (avcodec_parameters_to_context(codec.get(), pCodec) < 0 || avcodec_open2(codec.get(), pDecoder, nullptr) < 0) {
        return nullptr;
    }
    return codec;
}
