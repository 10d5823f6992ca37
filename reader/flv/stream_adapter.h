// What the demuxer does to FFmpeg's packets and streams for one shape of
// FLV. FFmpeg 5.1's FLV demuxer knows plain FLV; codec 12, enhanced tags,
// MPEG-4 part 2, clocks that step back and sequence headers that change
// need more. Each such shape is one adapter: chosen when the file is opened,
// it takes on the streams it knows (it may give a stream its codec, or its
// own codec parameters), and then sees every packet read, in the order of
// the chain, before the reader does.
#pragma once

#include <cstdint>
#include <functional>

#include "reader/ffmpeg_ptr.h"
#include "reader/flv/flv_key_tag_walk.h"

// FLV times and composition offsets are milliseconds.
constexpr AVRational kFlvMilliseconds = {1, 1000};

// A stream played: FFmpeg's index, the codec parameters the reader decodes
// it with (an adapter may put its own in their place) and its time base.
struct FlvStream {
    int nIndex = -1;
    AVCodecParameters* pCodec = nullptr;
    AVRational timeBase = kFlvMilliseconds;
};

// What the adapters are opened with, handed from one to the next: each notes
// what it took on for those after it.
struct FlvOpening {
    FlvStream video;
    FlvStream audio;  // nIndex -1: none, or left out by an adapter
    bool bFlv = false;
    bool bSawEnhancedTag = false;
    AVCodecID nForcedVideoCodec = AV_CODEC_ID_NONE;
    // Reads FFmpeg's next packet as it comes (no adapter sees it); < 0 at
    // the end or on failure.
    std::function<int(AVPacket*)> readPacket;
    // Back to the first packet; false when that failed.
    std::function<bool()> rewind;
    // The file's bytes as it holds them (FFmpeg is shown enhanced tags
    // rewritten).
    FlvByteReader readFile;
    // Noted by the adapters: the video is codec-12 H.265, or enhanced tags
    // of this FourCC (0: none).
    bool bHevcTags = false;
    uint32_t nVideoFourCc = 0;
};

class CStreamAdapter {
public:
    CStreamAdapter() = default;
    virtual ~CStreamAdapter() = default;
    CStreamAdapter(const CStreamAdapter&) = delete;
    CStreamAdapter& operator=(const CStreamAdapter&) = delete;

    // Takes on the streams of the shape it knows, or none; false refuses
    // the file.
    virtual bool Open(FlvOpening* pOpening) = 0;
    // The adapter takes part in reading the file opened.
    virtual bool Adapts() const = 0;
    // Each packet read, after those before it in the chain; false passes
    // over a packet that carries no frame.
    virtual bool Adapt(AVPacket* pPacket) = 0;
    // FFmpeg refused a tag (AVERROR_PATCHWELCOME); true when reading may go
    // on behind it.
    virtual bool ResumeAfterRefusedTag() { return false; }
};
