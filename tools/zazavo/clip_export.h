// zazavo export's work: the channels of a planned clip read side by side
// in time order and written as one MP4 file.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "zazavo/aac_encoder.h"
#include "zazavo/clip_channel.h"
#include "zazavo/mp4_clip_writer.h"

struct ClipTotals {
    uint64_t start = 0;  // the first key frame's time, the clip's zero
    unsigned long long videoFrames = 0;
    unsigned long long audioSamples = 0;
};

class ClipExport {
public:
    ClipExport(const ZazavoApi& api, const ClipPlan& plan, const ClipRange& range, std::ostream& progress);

    // Writes the clip to path, named shown in messages; false with a
    // message (path may then hold a part of it: the caller removes it).
    bool Write(const std::string& path, const std::string& shown, std::string* error);
    const ClipTotals& totals() const { return totals_; }

private:
    struct Track {
        std::unique_ptr<ClipChannel> channel;
        int video = -1, audio = -1;
        AacEncoder encoder;
        int64_t firstSample = -1;  // the clip's sample where its sound starts
        int64_t lastVideo = -1;    // the time of the last video frame written
        size_t recording = 0;      // the chain's recording that frames come from
        int64_t floor = -1;        // of a joined recording, the times the track already covers
    };

    bool StartChannels(std::string* error);
    bool AddTracks(std::string* error);
    Track* Earliest();
    bool TakeFrame(Track* track, const FrameInfo& frame, std::string* error);
    bool TakeSound(Track* track, const FrameInfo& frame, std::string* error);
    bool FinishSound(std::string* error);
    void ShowProgress(uint64_t time);

    const ClipRange range_;
    std::ostream& progress_;
    std::vector<Track> tracks_;
    Mp4ClipWriter writer_;
    ClipTotals totals_;
    uint64_t nextProgress_ = 0;
};

// "YYYY-MM-DDTHH:MM:SS.mmmmmmZ": MP4's creation time of a frame time.
std::string CreationTimeOf(uint64_t microseconds);
