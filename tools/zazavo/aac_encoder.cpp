/*
 * Turns interleaved 16-bit PCM into AAC packets through FFmpeg's encoder. Open must succeed before
 * Add or Finish, since both read the codec context. Add buffers samples as floats in pending_ and
 * encodes each whole frame. Finish pads what is left with silence to one last frame, then drains
 * the encoder. Every packet goes to the caller's sink, with times counted in samples from
 * nextSample_, which starts at 0 for the first frame.
 */
#include "zazavo/aac_encoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

bool AacEncoder::Open(int sampleRate, int channels, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    // A missing encoder also leaves encoder_ null, so one check covers both the lookup and the
    // allocation.
    encoder_.reset(codec != nullptr ? avcodec_alloc_context3(codec) : nullptr);
    if (!encoder_) {
        *error = "FFmpeg has no AAC encoder: install Debian's libavcodec59 (bash scripts/setup.sh)";
        return false;
    }
    encoder_->sample_rate = sampleRate;
    encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&encoder_->ch_layout, channels);
    // 32 kbit/s for each channel: 64000 for stereo.
    encoder_->bit_rate = int64_t{32000} * channels;
    // A time base of one sample makes each frame's pts the index of its first sample.
    encoder_->time_base = AVRational{1, sampleRate};
    // Asks for the codec setup in the context's extradata rather than in every packet, so it is
    // held in the context that context() exposes.
    encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int result = avcodec_open2(encoder_.get(), codec, nullptr);
    if (result < 0) {
        *error = "cannot open the AAC encoder: " + AvErrorText(result);
        return false;
    }
    return true;
}

bool AacEncoder::Add(const int16_t* samples, size_t count, const PacketSink& sink, std::string* error) {
    // Scales to floats: -32768 becomes -1.0 and 32767 just under 1.0.
    for (size_t i = 0; i < count; ++i) pending_.push_back(samples[i] / 32768.0f);
    const int channels = encoder_->ch_layout.nb_channels;
    // Values per frame over all channels: with a frame_size of 1024 and 2 channels, 2048.
    const size_t frameValues = static_cast<size_t>(encoder_->frame_size) * channels;
    size_t used = 0;
    while (pending_.size() - used >= frameValues) {
        AvFramePtr frame(av_frame_alloc());
        frame->nb_samples = encoder_->frame_size;
        frame->format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            *error = "out of memory for the sound";
            return false;
        }
        for (int s = 0; s < frame->nb_samples; ++s) {
            for (int c = 0; c < channels; ++c) {
                // Interleaved to planar: sample s of channel c sits at used + s*channels + c, so
                // with 2 channels the second channel of sample 3 is value used + 7.
                reinterpret_cast<float*>(frame->data[c])[s] = pending_[used + static_cast<size_t>(s) * channels + c];
            }
        }
        used += frameValues;
        frame->pts = nextSample_;
        nextSample_ += frame->nb_samples;
        if (!EncodeFrame(frame.get(), sink, error)) return false;
    }
    // Only the consumed values are dropped, leaving fewer than one frame's worth for the next
    // call.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(used));
    return true;
}

bool AacEncoder::Finish(const PacketSink& sink, std::string* error) {
    const size_t channels = static_cast<size_t>(encoder_->ch_layout.nb_channels);
    if (!pending_.empty()) {
        const size_t frameValues = static_cast<size_t>(encoder_->frame_size) * channels;
        const size_t real = pending_.size();
        // Pads to exactly one frame: with 2048 values a frame and 500 left, 1548 zeros, so this
        // Add encodes one frame and leaves pending_ empty.
        std::vector<int16_t> silence(frameValues - real, 0);
        if (!Add(silence.data(), silence.size(), sink, error)) return false;
    }
    // A null frame starts the encoder's draining, which EncodeFrame runs until AVERROR_EOF.
    return EncodeFrame(nullptr, sink, error);
}

bool AacEncoder::EncodeFrame(const AVFrame* frame, const PacketSink& sink, std::string* error) {
    int result = avcodec_send_frame(encoder_.get(), frame);
    AvPacketPtr packet(av_packet_alloc());
    while (result >= 0) {
        result = avcodec_receive_packet(encoder_.get(), packet.get());
        // EAGAIN means the encoder wants more input; both codes end the loop with success.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) break;
        const bool taken = sink(packet.get());
        av_packet_unref(packet.get());
        // A refused packet stops without a message here; the sink sets its own.
        if (!taken) return false;
    }
    *error = "cannot encode the sound as AAC: " + AvErrorText(result);
    return false;
}
