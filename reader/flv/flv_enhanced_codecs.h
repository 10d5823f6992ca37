// The codecs of enhanced FLV's FourCCs, and the codec parameters the reader
// decodes such a stream with: FFmpeg reads the stream as one of an unknown
// codec, so its parameters are made from the first sequence start and the
// first coded frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/ffmpeg_ptr.h"

// What the first enhanced FLV tags tell: the sequence start of the video
// and of the audio (their FourCC and configuration).
struct FlvExConfigs {
    bool bVideoWanted = false;
    bool bAudioWanted = false;
    uint32_t nVideoFourCc = 0;
    std::vector<uint8_t> videoConfig;
    std::vector<uint8_t> firstVideoFrame;  // the first coded frame after the sequence start
    uint32_t nAudioFourCc = 0;
    std::vector<uint8_t> audioConfig;
    std::vector<uint8_t> firstAudioFrame;  // the first coded audio frame
};

// The codec of a video FourCC whose configuration holds up; *pLengthSize gets
// the NAL length size of H.265 and H.264.
AVCodecID FlvExVideoCodec(uint32_t nFourCc, const std::vector<uint8_t>& config, int* pLengthSize);
AVCodecID FlvExAudioCodec(uint32_t nFourCc);
// The FourCC as text for the log, '?' for bytes that are not printable.
std::string FourCcText(uint32_t nFourCc);

// The parameters of the video as the reader decodes it: those FFmpeg gave
// the stream with the codec and configuration of the sequence start, and
// the picture size a decoder finds; nullptr when they cannot be made.
CodecParametersPtr MakeFlvExVideoCodec(const AVCodecParameters* pStream, AVCodecID nCodec, const FlvExConfigs& configs);
// The same for the audio; nullptr when its codec cannot be decoded.
CodecParametersPtr MakeFlvExAudioCodec(const AVCodecParameters* pStream, const FlvExConfigs& configs);
