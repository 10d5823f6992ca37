// The MP4 file of zazavo export: video tracks of the library's Annex B as
// it is (no re-encoding), AAC sound tracks, each track named, and the
// recording's wall-clock start as the file's creation time.
#pragma once

#include <cstdint>
#include <string>

#include "zazavo/av_pointers.h"

struct OutputContextCloser {
    void operator()(AVFormatContext* context) const {
        if (context->pb != nullptr) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextCloser>;

struct ClipVideo {
    std::string codec;  // as the video parameters name it: "h264", "h265", "mpeg4"
    int width = 0, height = 0;
    double frameRate = 0;
    const uint8_t* keyFrame = nullptr;  // the first frame, whose parameter sets describe the track
    size_t keyFrameSize = 0;
};

class Mp4ClipWriter {
public:
    // Creates the file at path, named shown in messages.
    bool Open(const std::string& path, const std::string& shown, std::string* error);
    // Adds a track; answers its index, or -1 with a message.
    int AddVideo(const ClipVideo& video, const std::string& name, std::string* error);
    int AddAudio(const AVCodecContext& encoder, const std::string& name, std::string* error);
    // Writes the header; creationTime is "YYYY-MM-DDTHH:MM:SS.mmmmmmZ".
    bool Start(const std::string& creationTime, std::string* error);
    // One video frame, its time in microseconds from the clip's start.
    bool WriteVideo(int track, const uint8_t* data, size_t size, int64_t timeUs, bool key, std::string* error);
    // One AAC packet, its times in samples from the clip's start.
    bool WriteAudio(int track, AVPacket* packet, std::string* error);
    bool Finish(std::string* error);

private:
    bool Write(AVPacket* packet, std::string* error);

    OutputContextPtr output_;
    std::string path_;
};

// The parameter sets that open an Annex B key frame (H.264 SPS and PPS,
// H.265 VPS, SPS and PPS) or the headers before an MPEG-4 part 2 picture:
// a track's decoder configuration.
std::string DecoderConfiguration(const std::string& codec, const uint8_t* data, size_t size);
