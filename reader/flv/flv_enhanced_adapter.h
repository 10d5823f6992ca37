// Enhanced FLV (reader/flv/flv_enhanced.h): the input shows FFmpeg every
// such video tag as one of an unknown codec id and every such audio tag with
// constant flags, so FFmpeg makes one stream of each with no codec id and
// hands each body on after its first byte. The adapter takes the codec from
// the FourCC and the configuration from the first sequence start into codec
// parameters of its own (FFmpeg must go on reading the stream as an unknown
// codec: for H.264 and AAC it would read further bytes of each tag), and
// turns every coded frame into what the codec's stream in MP4 would give.
#pragma once

#include "reader/flv/flv_enhanced.h"
#include "reader/flv/flv_enhanced_codecs.h"
#include "reader/flv/stream_adapter.h"
#include "reader/flv/video_config_tracker.h"

class CFlvEnhancedAdapter : public CStreamAdapter {
public:
    explicit CFlvEnhancedAdapter(CVideoConfigTracker* pConfigs) : m_pConfigs(pConfigs) {}

    // A video FourCC that the reader cannot decode refuses the file, as a
    // file without a usable video stream is refused; such audio is left out.
    bool Open(FlvOpening* pOpening) override;
    bool Adapts() const override { return m_nVideo != 0 || m_nAudio != 0; }
    bool Adapt(AVPacket* pPacket) override;

    // Forgets the streams taken on.
    void Forget();
    bool AdaptsVideo() const { return m_nVideo != 0; }
    // The codec parameters of the video as the reader decodes it; nullptr
    // when the adapter does not adapt the video.
    AVCodecParameters* VideoCodec() const { return m_pVideoCodec.get(); }
    // The parameters of stream nStream when the adapter keeps its own.
    const AVCodecParameters* CodecOfStream(int nStream) const;

private:
    bool FindConfigs(const FlvOpening& opening, FlvExConfigs* pConfigs) const;
    bool NoteFirstPacket(const FlvOpening& opening, const AVPacket* pPacket, FlvExConfigs* pConfigs) const;
    bool SetUpVideo(FlvOpening* pOpening, const FlvExConfigs& configs);
    void SetUpAudio(FlvOpening* pOpening, const FlvExConfigs& configs);
    bool AdaptVideo(AVPacket* pPacket, const FlvExPacket& split);
    void NoteSequenceStart(int64_t nPosition, const FlvExPacket& split);
    bool ReadFirstByte(const AVPacket* pPacket, uint8_t* pByte) const;

    CVideoConfigTracker* m_pConfigs;
    FlvByteReader m_readFile;
    FlvStream m_video;
    FlvStream m_audio;
    // The FourCCs of the video and the audio adapted (0: none), and the NAL
    // length size of length-prefixed H.265 or H.264 (0: none).
    uint32_t m_nVideo = 0;
    uint32_t m_nAudio = 0;
    int m_nLengthSize = 0;
    CodecParametersPtr m_pVideoCodec;
    CodecParametersPtr m_pAudioCodec;
};
