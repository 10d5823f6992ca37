// Which recordings a clip of zazavo export takes: for a recording, it and
// the recordings of its channel that follow it within the range; for a day
// folder, the same for every channel of the group that holds the start.
// Found through the library's file search and file information only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zazavo/library.h"

struct ClipRecording {
    std::string path;
    int channel = 0;
    uint64_t start = 0, end = 0;  // microseconds on the recorder's clock
};

struct ClipRange {
    uint64_t from = 0;
    uint64_t to = 0;  // 0: to the end of the recording or group that holds from
};

// One chain of consecutive recordings per channel, in channel order.
using ClipPlan = std::vector<std::vector<ClipRecording>>;

// Plans the clip of operand (a recording, or a folder when isFolder) over
// range; range.to is set when it was 0. False with a message when no
// recording holds range.from or one fails to open.
bool PlanClip(const ZazavoApi& api, const std::string& operand, bool isFolder, ClipRange* range, ClipPlan* plan,
              std::string* error);

// The times of a recording from the library's file information; false when
// it does not open.
bool ReadRecordingTimes(const ZazavoApi& api, ClipRecording* recording);
