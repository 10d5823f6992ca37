#include "zazavo/clip_channel.h"

bool ClipChannel::OpenRecording(size_t index, std::string* error) {
    Close();
    index_ = index;
    const ClipRecording& recording = chain_[index];
    if (api_.FEOpenFile(recording.path.c_str(), recording.channel, 0, 0, 0, &handle_) != 0 || handle_ == nullptr) {
        handle_ = nullptr;
        *error = "cannot open " + recording.path + " as a recording";
        return false;
    }
    return true;
}

void ClipChannel::Close() {
    if (handle_ != nullptr) api_.FECloseFile(handle_);
    handle_ = nullptr;
}

bool ClipChannel::Read() {
    frame_ = FrameInfo{};
    FrameInfo second{};
    atEnd_ = api_.FEReadFrame(handle_, &frame_, &second) != 0;
    return !atEnd_;
}

// The time of the last key frame at or before from; of the first key frame
// when from comes before it; 0 when the recording has none.
uint64_t ClipChannel::KeyTimeAtOrBefore(uint64_t from) {
    uint64_t key = 0;
    while (Read()) {
        const bool isKey = frame_.nFrameType == ZAZAVO_FRAME_VIDEO_KEY;
        if (frame_.nTimeStamp > from && (key != 0 || isKey)) return key != 0 ? key : frame_.nTimeStamp;
        if (isKey) key = frame_.nTimeStamp;
    }
    return key;
}

bool ClipChannel::Start(uint64_t from, std::string* error) {
    if (!OpenRecording(0, error)) return false;
    api_.FEGetVideoParam(handle_, &video_);
    video_.szCodec[sizeof video_.szCodec - 1] = '\0';
    uint32_t extra[3] = {};
    api_.FEGetWaveFormat(handle_, &sound_, &extra[0], &extra[1], &extra[2]);
    AudioParam stored{};
    hasSound_ = api_.FEGetAudioParam(handle_, &stored) == 0 && stored.nSampleRate > 0 && sound_.nSamplesPerSec > 0 &&
                sound_.nChannels > 0 && sound_.wBitsPerSample == 16;
    keyTime_ = KeyTimeAtOrBefore(from);
    if (keyTime_ == 0 || api_.FESeekIFrame(handle_, keyTime_) != 0) {
        *error = "no key frame to start " + chain_.front().path + " from";
        return false;
    }
    // The seek lands on the key frame; the frames before it of other kinds
    // (the sound) are left behind.
    while (Read() && frame_.nFrameType != ZAZAVO_FRAME_VIDEO_KEY) {
    }
    if (atEnd_) *error = "no key frame to start " + chain_.front().path + " from";
    return !atEnd_;
}

bool ClipChannel::Advance(std::string* error) {
    if (atEnd_) return true;
    if (Read()) return true;
    if (index_ + 1 >= chain_.size()) return true;
    if (!OpenRecording(index_ + 1, error)) return false;
    Read();
    return true;
}
