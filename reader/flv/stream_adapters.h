// The chain of stream adapters of an opened file (reader/flv/stream_adapter.h):
// every adapter is opened with the file, in the order in which each needs
// what those before it took on; those that take part then see each packet
// read, the clock first. Beside the chain, what the reader asks of them:
// the configuration a video packet needs, the codec parameters a stream is
// decoded with, whether a packet was refused, the clock's joins, and the
// walks from key frame to key frame over the FLV tags.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/flv/flv_clock_adapter.h"
#include "reader/flv/flv_enhanced_adapter.h"
#include "reader/flv/flv_hevc_adapter.h"
#include "reader/flv/flv_key_tag_walk.h"
#include "reader/flv/flv_mpeg4_adapter.h"
#include "reader/flv/stream_adapter.h"
#include "reader/flv/video_config_tracker.h"

class CStreamAdapters {
public:
    // readAt reads the file's tags for the walks over them.
    explicit CStreamAdapters(FlvByteReader readAt);
    CStreamAdapters(const CStreamAdapters&) = delete;
    CStreamAdapters& operator=(const CStreamAdapters&) = delete;

    // Opens every adapter with the streams; false refuses the file.
    bool Open(FlvOpening* pOpening);
    // Forgets the file opened (also the tags that the walks read).
    void Close();
    // Passes the packet through the chain; false passes it over.
    bool Adapt(AVPacket* pPacket);
    bool ResumeAfterRefusedTag();

    // Where reading stands: a packet read, or a seek (-1: not known).
    void NoteRead(int64_t nPosition) { m_configs.NoteRead(nPosition); }
    void NoteSeek(int64_t nPosition) { m_configs.NoteSeek(nPosition); }

    // The codec parameters of a stream as the reader decodes it when an
    // adapter keeps its own; nullptr when FFmpeg's are those.
    const AVCodecParameters* CodecOf(int nStream) const;
    // A video packet of codec 12 or of enhanced tags that did not hold up.
    bool IsRejected(const AVPacket* pPacket) const;
    // The decoder of codec-12 H.265 and of enhanced FLV video learns the
    // coded size from the configuration record; the demuxer never saw it.
    void NoteCodedSize(const AVCodecContext* pDecoder);
    // The configuration record that a video packet needs
    // (reader/flv/video_config_tracker.h).
    CVideoConfigHistory::ConfigPtr VideoConfigFor(const AVPacket* pPacket) { return m_configs.ConfigFor(pPacket); }

    // The next video key-frame tag after the one at nFrom, found by walking
    // the FLV tags' headers (reader/flv/flv_key_tag_walk.h), or the last one
    // before it; kNoFlvKeyTag when there is none, -1 when not sure or not FLV.
    int64_t FindNextKeyTag(int64_t nFrom, int64_t nDataEnd);
    int64_t FindPreviousKeyTag(int64_t nFrom, int64_t nDataEnd);

    CFlvClockAdapter& Clock() { return m_clock; }
    bool HasClockJoins() const { return m_clock.HasJoins(); }

private:
    FlvByteReader Reader();

    CFlvWalkReader m_walkReader;
    CVideoConfigTracker m_configs;
    CFlvMpeg4Adapter m_mpeg4;
    CFlvHevcAdapter m_hevc;
    CFlvEnhancedAdapter m_enhanced;
    CFlvClockAdapter m_clock;
    // The adapters that take part in reading, in the order a packet passes.
    std::vector<CStreamAdapter*> m_chain;
    bool m_bFlv = false;
};
