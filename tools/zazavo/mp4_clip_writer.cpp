/*
 * Writes an MP4 through FFmpeg's muxer, copying video frames as the library gives them and taking
 * sound already encoded as AAC. A writer is used in one order: Open, then AddVideo and AddAudio
 * for each track, Start, any mix of WriteVideo and WriteAudio, then Finish. The writes read each
 * stream's time base as the muxer left it after Start. DecoderConfiguration pulls a track's codec
 * setup out of its first key frame by scanning for three-byte start codes.
 */
#include "zazavo/mp4_clip_writer.h"

#include <cstring>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr AVRational kMicroseconds{1, 1000000};
constexpr AVRational kVideoTimeBase{1, 90000};

// Both h265 and hevc map to HEVC; any other name answers AV_CODEC_ID_NONE, which AddVideo turns
// into an error.
AVCodecID CodecOf(const std::string& codec) {
    if (codec == "h264") return AV_CODEC_ID_H264;
    if (codec == "h265" || codec == "hevc") return AV_CODEC_ID_HEVC;
    if (codec == "mpeg4") return AV_CODEC_ID_MPEG4;
    return AV_CODEC_ID_NONE;
}

// An H.264 header keeps its unit type in the low five bits, where 7 and 8 are SPS and PPS. Any
// other codec is read as H.265, whose type sits in bits 1 to 6, where 32 to 34 are VPS, SPS and
// PPS.
bool IsParameterSet(const std::string& codec, uint8_t header) {
    if (codec == "h264") return (header & 0x1F) == 7 || (header & 0x1F) == 8;
    const int type = (header >> 1) & 0x3F;
    return type == 32 || type == 33 || type == 34;
}

// The start of the next start code (00 00 01) at or after at, or size.
size_t NextStartCode(const uint8_t* data, size_t size, size_t at) {
    for (; at + 3 <= size; ++at) {
        if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) return at;
    }
    return size;
}

std::string AnnexBParameterSets(const std::string& codec, const uint8_t* data, size_t size) {
    std::string sets;
    // Each unit runs from just after one start code to the next. For 00 00 00 01 67 X 00 00 00 01
    // 68, the first code is found at offset 1, so the unit starts at 4. The next code is found at
    // 7, and the zero at 6 is trimmed, leaving 67 X. Every kept set is rewritten with a four-byte
    // start code.
    for (size_t at = NextStartCode(data, size, 0); at < size;) {
        const size_t unit = at + 3;
        size_t next = NextStartCode(data, size, unit);
        size_t end = next;
        while (end > unit && data[end - 1] == 0) --end;  // the zero of a four-byte start code
        if (unit < size && IsParameterSet(codec, data[unit])) {
            sets.append("\0\0\0\1", 4);
            sets.append(reinterpret_cast<const char*>(data + unit), end - unit);
        }
        at = next;
    }
    return sets;
}

}  // namespace

std::string DecoderConfiguration(const std::string& codec, const uint8_t* data, size_t size) {
    if (codec == "mpeg4") {
        // Everything before the first picture (VOP start code 00 00 01 B6).
        for (size_t at = NextStartCode(data, size, 0); at < size; at = NextStartCode(data, size, at + 3)) {
            if (at + 3 < size && data[at + 3] == 0xB6) return std::string(reinterpret_cast<const char*>(data), at);
        }
        return std::string();
    }
    return AnnexBParameterSets(codec, data, size);
}

bool Mp4ClipWriter::Open(const std::string& path, const std::string& shown, std::string* error) {
    AVFormatContext* context = nullptr;
    const int result = avformat_alloc_output_context2(&context, nullptr, "mp4", path.c_str());
    if (result < 0 || context == nullptr) {
        *error = "FFmpeg cannot write MP4: " + AvErrorText(result);
        return false;
    }
    // Owned from here, so a failure below frees the context through OutputContextCloser; path_ is
    // only the name used in messages.
    output_.reset(context);
    path_ = shown;
    if (avio_open(&output_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        *error = "cannot write " + shown + ": check that its folder exists and is writable";
        return false;
    }
    return true;
}

int Mp4ClipWriter::AddVideo(const ClipVideo& video, const std::string& name, std::string* error) {
    const AVCodecID id = CodecOf(video.codec);
    if (id == AV_CODEC_ID_NONE) {
        *error = "MP4 takes no video of codec '" + video.codec + "' here";
        return -1;
    }
    AVStream* stream = avformat_new_stream(output_.get(), nullptr);
    const std::string configuration = DecoderConfiguration(video.codec, video.keyFrame, video.keyFrameSize);
    if (stream == nullptr || configuration.empty()) {
        *error = "the first frame of " + name + " carries no decoder configuration";
        return -1;
    }
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = id;
    stream->codecpar->width = video.width;
    stream->codecpar->height = video.height;
    // Zeroed and padded by AV_INPUT_BUFFER_PADDING_SIZE beyond its size, as FFmpeg requires of
    // such buffers; the muxer reads the track's codec setup from it.
    stream->codecpar->extradata =
        static_cast<uint8_t*>(av_mallocz(configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(stream->codecpar->extradata, configuration.data(), configuration.size());
    stream->codecpar->extradata_size = static_cast<int>(configuration.size());
    // A 90 kHz base is asked for, but the muxer may settle on another in Start, so the writes read
    // the stream's base then.
    stream->time_base = kVideoTimeBase;
    // A rate of 25 becomes 25/1; with no rate, WriteVideo gives frames no duration.
    if (video.frameRate > 0) stream->avg_frame_rate = av_d2q(video.frameRate, 1000);
    av_dict_set(&stream->metadata, "title", name.c_str(), 0);
    av_dict_set(&stream->metadata, "handler_name", name.c_str(), 0);
    return stream->index;
}

int Mp4ClipWriter::AddAudio(const AVCodecContext& encoder, const std::string& name, std::string* error) {
    AVStream* stream = avformat_new_stream(output_.get(), nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, &encoder) < 0) {
        *error = "cannot add the sound of " + name;
        return -1;
    }
    stream->time_base = AVRational{1, encoder.sample_rate};
    av_dict_set(&stream->metadata, "title", name.c_str(), 0);
    av_dict_set(&stream->metadata, "handler_name", name.c_str(), 0);
    return stream->index;
}

bool Mp4ClipWriter::Start(const std::string& creationTime, std::string* error) {
    // Set before the header is written, since the header is where the muxer stores it.
    av_dict_set(&output_->metadata, "creation_time", creationTime.c_str(), 0);
    const int result = avformat_write_header(output_.get(), nullptr);
    if (result < 0) {
        *error = "cannot write the head of " + path_ + ": " + AvErrorText(result);
        return false;
    }
    return true;
}

bool Mp4ClipWriter::WriteVideo(int track, const uint8_t* data, size_t size, int64_t timeUs, bool key,
                               std::string* error) {
    AvPacketPtr packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), static_cast<int>(size)) < 0) {
        *error = "out of memory for a video frame";
        return false;
    }
    std::memcpy(packet->data, data, size);
    packet->stream_index = track;
    // Decoding and presentation times are equal, so frames must arrive in decoding order; 40000
    // microseconds at 1/90000 gives 3600.
    packet->pts = packet->dts = av_rescale_q(timeUs, kMicroseconds, output_->streams[track]->time_base);
    if (key) packet->flags |= AV_PKT_FLAG_KEY;
    const AVRational rate = output_->streams[track]->avg_frame_rate;
    // One frame period in the stream's base: at 25/1 and 1/90000, 1/25 s becomes 3600.
    if (rate.num > 0) packet->duration = av_rescale_q(1, av_inv_q(rate), output_->streams[track]->time_base);
    return Write(packet.get(), error);
}

bool Mp4ClipWriter::WriteAudio(int track, AVPacket* packet, std::string* error) {
    packet->stream_index = track;
    // Sample counts become stream ticks; a base still at 1/sample_rate leaves them unchanged.
    av_packet_rescale_ts(packet, AVRational{1, output_->streams[track]->codecpar->sample_rate},
                         output_->streams[track]->time_base);
    return Write(packet, error);
}

bool Mp4ClipWriter::Write(AVPacket* packet, std::string* error) {
    // The interleaving writer buffers packets to order them across tracks and takes over the
    // packet's data.
    const int result = av_interleaved_write_frame(output_.get(), packet);
    if (result < 0) {
        *error = "cannot write " + path_ + ": " + AvErrorText(result);
        return false;
    }
    return true;
}

bool Mp4ClipWriter::Finish(std::string* error) {
    int result = av_write_trailer(output_.get());
    // The trailer comes first, then the file is closed; avio_closep clears pb, so
    // OutputContextCloser does not close it again. A writer dropped without Finish closes the file
    // with no trailer.
    if (result >= 0) result = avio_closep(&output_->pb);
    if (result < 0) {
        *error = "cannot finish " + path_ + ": " + AvErrorText(result);
        return false;
    }
    return true;
}
