// Owners of FFmpeg objects: one small deleter per type, so that every early
// return frees whatever was made so far.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

struct FormatContextCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct BsfContextFreer {
    void operator()(AVBSFContext* p) const { av_bsf_free(&p); }
};
struct SwrContextFreer {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct CodecParametersFreer {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// An IO context of our own making: its buffer is ours to free too (FFmpeg
// may have replaced the one it was given).
struct IoContextFreer {
    void operator()(AVIOContext* p) const {
        if (p != nullptr) av_freep(&p->buffer);
        avio_context_free(&p);
    }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using BsfContextPtr = std::unique_ptr<AVBSFContext, BsfContextFreer>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextFreer>;

// Drops the packet's payload when the owner leaves scope; the packet itself
// is kept for the next read.
class PacketUnref {
public:
    explicit PacketUnref(AVPacket* p) : m_p(p) {}
    ~PacketUnref() { av_packet_unref(m_p); }
    PacketUnref(const PacketUnref&) = delete;
    PacketUnref& operator=(const PacketUnref&) = delete;

private:
    AVPacket* m_p;
};
