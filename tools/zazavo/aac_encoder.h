// The sound of an exported clip: the library's 16-bit PCM encoded as AAC
// in frames of 1024 samples.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zazavo/av_pointers.h"

class AacEncoder {
public:
    // Takes each encoded packet, its times in samples; false stops with an error.
    using PacketSink = std::function<bool(AVPacket* packet)>;

    bool Open(int sampleRate, int channels, std::string* error);
    // Adds interleaved 16-bit samples; full frames are encoded and handed on.
    bool Add(const int16_t* samples, size_t count, const PacketSink& sink, std::string* error);
    // Encodes what is left (padded with silence) and drains the encoder.
    bool Finish(const PacketSink& sink, std::string* error);

    const AVCodecContext* context() const { return encoder_.get(); }

private:
    bool EncodeFrame(const AVFrame* frame, const PacketSink& sink, std::string* error);

    CodecContextPtr encoder_;
    std::vector<float> pending_;  // interleaved, not yet a whole frame
    int64_t nextSample_ = 0;
};
