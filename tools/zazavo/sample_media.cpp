/*
 * Writes the sample disk's media with FFmpeg: an FLV file with H.264 video and mono AAC sound, and
 * a JPEG snapshot. Pictures and tones are computed from the recording's seed, its channel and the
 * frame or sample index. The encoders run on one thread with bit-exact flags, so the same
 * recording gives the same bytes. WriteFlvRecording opens both encoders, adds their streams and
 * writes the header; EncodeAll then interleaves pictures and sound by timestamp through Encode and
 * flushes both, and the trailer ends the file. The unique_ptr deleters free each FFmpeg object on
 * every early return.
 */
#include "zazavo/sample_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

// The FFmpeg free functions take a pointer to the pointer, so each deleter passes the address of
// its by-value parameter.
struct CodecContextCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct OutputContextCloser {
    void operator()(AVFormatContext* context) const {
        // pb is set only once avio_open has succeeded, so a context abandoned earlier is freed
        // without closing a file.
        if (context->pb != nullptr) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextCloser>;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A small deterministic pseudo-random sequence (xorshift32).
uint32_t NextRandom(uint32_t* state) {
    // A state of 0 stays 0, and a non-zero state never becomes 0.
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

// A moving gradient with a band of noise, tinted per channel. The noise
// keeps the encoded size well above what the searches count as playable.
void PaintPicture(AVFrame* frame, const SampleRecording& recording, int index) {
    // Each frame of each recording starts its own sequence, so a frame's noise depends only on the
    // seed and the frame index.
    uint32_t state = recording.seed * 2654435761u + static_cast<uint32_t>(index) * 40503u + 1u;
    for (int y = 0; y < frame->height; ++y) {
        uint8_t* row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            // A diagonal ramp that moves 4 steps per frame and wraps at 256: x 10, y 20 and frame
            // 3 give 42.
            const int base = (x + y + index * 4) & 0xFF;
            // Rows fall in 16-pixel bands, and every third band is noisy; the pattern moves one
            // band every 5 frames (frame 0: rows 0–15 noisy, frame 5: rows 32–47).
            const bool noisy = ((y / 16 + index / 5) % 3) == 0;
            // Half the ramp plus 0–127 of noise is at most 127 + 127 = 254, so it fits a byte.
            row[x] = static_cast<uint8_t>(noisy ? (base / 2 + (NextRandom(&state) & 0x7F)) : base);
        }
    }
    // In 4:2:0 the U and V planes are half the width and half the height of the picture.
    for (int y = 0; y < frame->height / 2; ++y) {
        uint8_t* u = frame->data[1] + y * frame->linesize[1];
        uint8_t* v = frame->data[2] + y * frame->linesize[2];
        for (int x = 0; x < frame->width / 2; ++x) {
            // Channel 1 gives U 96 and V 168, plus 0–15 down the rows; channel 4 gives U 192 and V
            // 96. The channels therefore differ in tint.
            u[x] = static_cast<uint8_t>(64 + 32 * recording.channel);
            v[x] = static_cast<uint8_t>(192 - 24 * recording.channel + (y & 0x0F));
        }
    }
}

FramePtr NewPicture(int width, int height, AVPixelFormat format, std::string* error) {
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // Alignment 0 lets FFmpeg choose, so linesize may exceed the width; that is why rows are
    // addressed through linesize.
    const int result = av_frame_get_buffer(frame.get(), 0);
    if (result < 0) {
        *error = "cannot allocate a picture: " + AvError(result);
        return nullptr;
    }
    // Clear every byte, padding included: x264 reads past the picture's width.
    for (AVBufferRef* buffer : frame->buf) {
        if (buffer != nullptr) std::memset(buffer->data, 0, buffer->size);
    }
    return frame;
}

CodecContextPtr OpenVideoEncoder(const SampleRecording& recording, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        *error = "FFmpeg has no libx264 encoder: install Debian's libavcodec59 (bash scripts/setup.sh)";
        return nullptr;
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    context->width = recording.width;
    context->height = recording.height;
    // With a time base of one frame, a picture's pts is its frame number, which PaintPicture takes
    // as its index.
    context->time_base = AVRational{1, recording.framesPerSecond};
    context->framerate = AVRational{recording.framesPerSecond, 1};
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // A key frame every second; scenecut=0 below stops the encoder from adding others, and with no
    // B-frames no frame is reordered.
    context->gop_size = recording.framesPerSecond;
    context->max_b_frames = 0;
    context->bit_rate = 200000;
    context->thread_count = 1;  // one thread keeps the output identical run after run
    // GLOBAL_HEADER puts the codec setup in the context's extradata, which AddStream copies into
    // the stream's parameters for the FLV header.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
    av_opt_set(context->priv_data, "preset", "veryfast", 0);
    av_opt_set(context->priv_data, "x264-params", "scenecut=0", 0);
    const int result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0) {
        *error = "cannot open the H.264 encoder: " + AvError(result);
        return nullptr;
    }
    return context;
}

CodecContextPtr OpenAudioEncoder(const SampleRecording& recording, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) {
        *error = "FFmpeg has no AAC encoder: install Debian's libavcodec59 (bash scripts/setup.sh)";
        return nullptr;
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = recording.audioSampleRate;
    context->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    context->bit_rate = 32000;
    // pts counts samples, so audio's endPts is seconds × sample rate.
    context->time_base = AVRational{1, recording.audioSampleRate};
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
    const int result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0) {
        *error = "cannot open the AAC encoder: " + AvError(result);
        return nullptr;
    }
    return context;
}

// One encoder feeding one stream of the output.
struct EncodedStream {
    CodecContextPtr encoder;
    AVStream* stream = nullptr;
    // endPts is exclusive: encoding stops when nextPts reaches it.
    int64_t nextPts = 0;  // in the encoder's time base
    int64_t endPts = 0;
};

bool AddStream(AVFormatContext* output, EncodedStream* encoded, std::string* error) {
    encoded->stream = avformat_new_stream(output, nullptr);
    if (encoded->stream == nullptr) {
        *error = "cannot add a stream to the FLV file";
        return false;
    }
    // Only a request: avformat_write_header may choose another time base, which is why Encode
    // rescales each packet to stream->time_base.
    encoded->stream->time_base = encoded->encoder->time_base;
    const int result = avcodec_parameters_from_context(encoded->stream->codecpar, encoded->encoder.get());
    if (result < 0) {
        *error = "cannot describe a stream: " + AvError(result);
        return false;
    }
    return true;
}

// Sends a frame (null: flush) and writes every packet that comes out.
bool Encode(AVFormatContext* output, EncodedStream* encoded, AVFrame* frame, std::string* error) {
    // After a null frame, the encoder drains its delayed packets and then reports AVERROR_EOF.
    int result = avcodec_send_frame(encoded->encoder.get(), frame);
    if (result < 0) {
        *error = "encoding failed: " + AvError(result);
        return false;
    }
    PacketPtr packet(av_packet_alloc());
    while ((result = avcodec_receive_packet(encoded->encoder.get(), packet.get())) == 0) {
        // The AAC encoder dates its priming samples before 0; the muxer would
        // then shift every stream. Recorders start their files at 0.
        packet->pts += encoded->encoder->initial_padding;
        packet->dts += encoded->encoder->initial_padding;
        // The padding is added first because initial_padding is counted in the encoder's time
        // base.
        av_packet_rescale_ts(packet.get(), encoded->encoder->time_base, encoded->stream->time_base);
        packet->stream_index = encoded->stream->index;
        result = av_interleaved_write_frame(output, packet.get());
        if (result < 0) {
            *error = "cannot write a packet: " + AvError(result);
            return false;
        }
    }
    // EAGAIN (more input needed) and EOF (fully flushed) end the loop normally; any other code is
    // an error.
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
        *error = "encoding failed: " + AvError(result);
        return false;
    }
    return true;
}

bool EncodeNextPicture(AVFormatContext* output, EncodedStream* video, const SampleRecording& recording,
                       std::string* error) {
    // A new frame each time, so no buffer already handed to the encoder is painted over.
    FramePtr picture = NewPicture(recording.width, recording.height, AV_PIX_FMT_YUV420P, error);
    if (!picture) return false;
    PaintPicture(picture.get(), recording, static_cast<int>(video->nextPts));
    picture->pts = video->nextPts++;
    return Encode(output, video, picture.get(), error);
}

bool EncodeNextSound(AVFormatContext* output, EncodedStream* audio, const SampleRecording& recording,
                     std::string* error) {
    // The last sound frame is shorter: for example, 80000 samples in frames of 1024 give 78 full
    // frames and one of 128.
    const int samples = static_cast<int>(std::min<int64_t>(audio->encoder->frame_size, audio->endPts - audio->nextPts));
    FramePtr sound(av_frame_alloc());
    sound->nb_samples = samples;
    sound->format = audio->encoder->sample_fmt;
    sound->sample_rate = audio->encoder->sample_rate;
    av_channel_layout_copy(&sound->ch_layout, &audio->encoder->ch_layout);
    const int result = av_frame_get_buffer(sound.get(), 0);
    if (result < 0) {
        *error = "cannot allocate sound: " + AvError(result);
        return false;
    }
    const double frequency = 330.0 + 110.0 * recording.channel;
    // FLTP with a mono layout has a single plane of floats, data[0].
    float* data = reinterpret_cast<float*>(sound->data[0]);
    for (int i = 0; i < samples; ++i) {
        // Time is taken from the absolute sample index, so the sine stays continuous across
        // frames. Channel 1 sounds at 440 Hz and channel 2 at 550 Hz, both at amplitude 0.3.
        const double t = double(audio->nextPts + i) / recording.audioSampleRate;
        data[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * frequency * t));
    }
    sound->pts = audio->nextPts;
    audio->nextPts += samples;
    return Encode(output, audio, sound.get(), error);
}

// Feeds both encoders in time order until each has its full length.
bool EncodeAll(AVFormatContext* output, EncodedStream* video, EncodedStream* audio, const SampleRecording& recording,
               std::string* error) {
    for (;;) {
        const bool videoLeft = video->nextPts < video->endPts;
        const bool audioLeft = audio->nextPts < audio->endPts;
        if (!videoLeft && !audioLeft) break;
        // Encodes whichever stream's next timestamp is earlier, comparing across the two time
        // bases, and video wins a tie. For example, at 25 fps and 8000 Hz, frame 1 and sample 320
        // both fall at 40 ms, so the picture goes first.
        const bool videoFirst =
            videoLeft && (!audioLeft || av_compare_ts(video->nextPts, video->encoder->time_base, audio->nextPts,
                                                      audio->encoder->time_base) <= 0);
        const bool ok = videoFirst ? EncodeNextPicture(output, video, recording, error)
                                   : EncodeNextSound(output, audio, recording, error);
        if (!ok) return false;
    }
    // Flushes video, then audio; the && skips the audio flush if the video flush fails.
    return Encode(output, video, nullptr, error) && Encode(output, audio, nullptr, error);
}

}  // namespace

bool WriteFlvRecording(const std::string& path, const SampleRecording& recording, std::string* error) {
    // The level is process-wide, so it holds for everything FFmpeg logs after this call.
    av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are noise here
    AVFormatContext* raw = nullptr;
    // The format is named here rather than guessed from the path's extension.
    int result = avformat_alloc_output_context2(&raw, nullptr, "flv", path.c_str());
    if (result < 0 || raw == nullptr) {
        *error = "cannot set up the FLV muxer: " + AvError(result);
        return false;
    }
    OutputContextPtr output(raw);
    output->flags |= AVFMT_FLAG_BITEXACT;
    EncodedStream video, audio;
    // Both encoders are opened before their streams are added, because AddStream copies
    // parameters, extradata included, from an opened context.
    video.encoder = OpenVideoEncoder(recording, error);
    if (!video.encoder) return false;
    audio.encoder = OpenAudioEncoder(recording, error);
    if (!audio.encoder) return false;
    video.endPts = static_cast<int64_t>(recording.seconds) * recording.framesPerSecond;
    audio.endPts = static_cast<int64_t>(recording.seconds) * recording.audioSampleRate;
    // Video is added first, so it is stream 0 and sound is stream 1.
    if (!AddStream(output.get(), &video, error) || !AddStream(output.get(), &audio, error)) return false;
    result = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        *error = "cannot create " + path + ": " + AvError(result);
        return false;
    }
    // This must follow avio_open and come before any packet; it may change the streams' time
    // bases.
    result = avformat_write_header(output.get(), nullptr);
    if (result < 0) {
        *error = "cannot write the FLV header of " + path + ": " + AvError(result);
        return false;
    }
    if (!EncodeAll(output.get(), &video, &audio, recording, error)) return false;
    // Finishes the file; on return the deleter closes pb and frees the context.
    result = av_write_trailer(output.get());
    if (result < 0) {
        *error = "cannot finish " + path + ": " + AvError(result);
        return false;
    }
    return true;
}

bool WriteJpegSnapshot(const std::string& path, const SampleRecording& recording, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr) {
        *error = "FFmpeg has no JPEG encoder: install Debian's libavcodec59 (bash scripts/setup.sh)";
        return false;
    }
    CodecContextPtr encoder(avcodec_alloc_context3(codec));
    encoder->width = recording.width;
    encoder->height = recording.height;
    // The full-range variant, which FFmpeg's MJPEG encoder accepts without lowering its
    // strictness; NewPicture below allocates the same format.
    encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    encoder->time_base = AVRational{1, recording.framesPerSecond};
    encoder->flags |= AV_CODEC_FLAG_BITEXACT;
    int result = avcodec_open2(encoder.get(), codec, nullptr);
    if (result < 0) {
        *error = "cannot open the JPEG encoder: " + AvError(result);
        return false;
    }
    FramePtr picture = NewPicture(recording.width, recording.height, AV_PIX_FMT_YUVJ420P, error);
    if (!picture) return false;
    // Frame index 0, so the snapshot shows the same painting as the recording's first picture.
    PaintPicture(picture.get(), recording, 0);
    picture->pts = 0;
    PacketPtr packet(av_packet_alloc());
    result = avcodec_send_frame(encoder.get(), picture.get());
    // One frame in, one packet out: this intra-only encoder holds nothing back, so no flush is
    // needed.
    if (result >= 0) result = avcodec_receive_packet(encoder.get(), packet.get());
    if (result < 0) {
        *error = "cannot encode the snapshot " + path + ": " + AvError(result);
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(packet->data), packet->size);
    file.close();
    // Checked after close, so a failed flush is caught too.
    if (!file) {
        *error = "cannot write " + path + ": check that the folder is writable";
        return false;
    }
    return true;
}
