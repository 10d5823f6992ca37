// Small deterministic recordings and snapshots made with FFmpeg's encoders,
// for the sample recorder disk.
#pragma once

#include <cstdint>
#include <string>

struct SampleRecording {
    int channel = 1;
    int seconds = 4;
    int width = 352;  // CIF, a common recorder size
    int height = 288;
    int framesPerSecond = 25;
    int audioSampleRate = 16000;
    uint32_t seed = 1;  // varies the picture noise and the tone between files
};

// Writes an FLV file with H.264 video (a key frame every second) and mono
// AAC audio. The same arguments give the same bytes.
bool WriteFlvRecording(const std::string& path, const SampleRecording& recording, std::string* error);

// Writes a JPEG snapshot of the recording's first picture.
bool WriteJpegSnapshot(const std::string& path, const SampleRecording& recording, std::string* error);
