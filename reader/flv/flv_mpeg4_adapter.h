// MPEG-4 part 2 in FLV (codec id 9): the demuxer opens such a file with the
// video codec forced, so that all its video arrives in one stream. A video
// tag of another codec (the FLV muxer ends MPEG-4 part 2 with an H.264 end
// of sequence) makes FFmpeg refuse that tag, but only after it has switched
// the stream to the other codec, so that it would refuse the next real tag
// too. The adapter switches it back, and reading goes on behind the tag.
#pragma once

#include "reader/flv/stream_adapter.h"

class CFlvMpeg4Adapter : public CStreamAdapter {
public:
    bool Open(FlvOpening* pOpening) override;
    bool Adapts() const override { return m_nForced != AV_CODEC_ID_NONE; }
    bool Adapt(AVPacket* /*pPacket*/) override { return true; }
    bool ResumeAfterRefusedTag() override;

private:
    AVCodecID m_nForced = AV_CODEC_ID_NONE;
    AVCodecParameters* m_pVideo = nullptr;
};
