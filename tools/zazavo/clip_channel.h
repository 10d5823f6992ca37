// One channel of a clip of zazavo export: its chain of recordings read
// through the library as one stream of frames, from the key frame at or
// before the clip's start to its end.
#pragma once

#include <string>
#include <vector>

#include "zazavo/clip_plan.h"

class ClipChannel {
public:
    ClipChannel(const ZazavoApi& api, std::vector<ClipRecording> chain) : api_(api), chain_(std::move(chain)) {}
    ~ClipChannel() { Close(); }
    ClipChannel(const ClipChannel&) = delete;
    ClipChannel& operator=(const ClipChannel&) = delete;

    // Opens the first recording at the key frame at or before from, whose
    // frame is then the current one; false with a message.
    bool Start(uint64_t from, std::string* error);
    // The current frame (valid until Advance), or null at the end.
    const FrameInfo* Current() const { return atEnd_ ? nullptr : &frame_; }
    // Reads the next frame, opening the next recording of the chain at the
    // end of one; false with a message when one fails to open.
    bool Advance(std::string* error);

    int channel() const { return chain_.front().channel; }
    const VideoParam& video() const { return video_; }
    const WAVEFORMATEX& sound() const { return sound_; }
    bool hasSound() const { return hasSound_; }
    uint64_t keyTime() const { return keyTime_; }
    // Which recording of the chain the current frame comes from.
    size_t recording() const { return index_; }

private:
    bool OpenRecording(size_t index, std::string* error);
    uint64_t KeyTimeAtOrBefore(uint64_t from);
    bool Read();
    void Close();

    const ZazavoApi& api_;
    std::vector<ClipRecording> chain_;
    size_t index_ = 0;
    ZAZAVO_HANDLE handle_ = nullptr;
    FrameInfo frame_{};
    bool atEnd_ = true;
    VideoParam video_{};
    WAVEFORMATEX sound_{};
    bool hasSound_ = false;
    uint64_t keyTime_ = 0;
};
