// H.265 in FLV tags of codec id 12, a recorders' extension: FFmpeg 5.1's
// FLV demuxer makes it a video stream with no codec id and codec tag 12, and
// each packet is the tag body after its frame-type byte. The adapter takes
// the decoder configuration record from the first sequence header, names
// the stream HEVC, and turns every later packet into what an HEVC stream of
// MP4 would give: length-prefixed NAL units at their presentation time.
#pragma once

#include "reader/flv/stream_adapter.h"
#include "reader/flv/video_config_tracker.h"

class CFlvHevcAdapter : public CStreamAdapter {
public:
    explicit CFlvHevcAdapter(CVideoConfigTracker* pConfigs) : m_pConfigs(pConfigs) {}

    bool Open(FlvOpening* pOpening) override;
    bool Adapts() const override { return m_bActive; }
    bool Adapt(AVPacket* pPacket) override;
    void Forget() { m_bActive = false; }
    // The video's parameters, which the decoder completes with the coded size.
    AVCodecParameters* VideoCodec() const { return m_video.pCodec; }

private:
    bool FindConfig(const FlvOpening& opening, std::vector<uint8_t>* pRecord);

    CVideoConfigTracker* m_pConfigs;
    bool m_bActive = false;
    FlvStream m_video;
    // The NAL length size of the first record (0: none found).
    int m_nLengthSize = 0;
};
