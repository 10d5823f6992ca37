/*
 * Writes a planned clip as one MP4 file. Write opens the writer and starts every channel at its
 * key frame at or before the clip's start, taking the earliest key time as the clip's zero. Each
 * channel gets a video track, plus an AAC track when its sound is 16-bit PCM. It then repeatedly
 * takes the channel whose current frame is earliest, writes or encodes that frame and advances the
 * channel, until every channel reaches range_.to. Last, the encoders are drained and the file
 * finished; tracks need the started channels' key frames and the header needs the zero, so the
 * order is fixed.
 */
#include "zazavo/clip_export.h"

#include <algorithm>

#include "zazavo/output.h"

namespace {

// Clips longer than this report their progress, every this much.
constexpr uint64_t kProgressStep = 30000000;

}  // namespace

std::string CreationTimeOf(uint64_t microseconds) {
    std::string text = FormatFrameTime(microseconds);  // YYYY-MM-DD HH:MM:SS.mmm
    // Index 10 is the space between date and time, which MP4 writes as 'T'; three more zeros turn
    // milliseconds into microseconds.
    if (text.size() > 10) text[10] = 'T';
    return text + "000Z";
}

ClipExport::ClipExport(const ZazavoApi& api, const ClipPlan& plan, const ClipRange& range, std::ostream& progress)
    : range_(range), progress_(progress), tracks_(plan.size()) {
    for (size_t i = 0; i < plan.size(); ++i) tracks_[i].channel = std::make_unique<ClipChannel>(api, plan[i]);
}

bool ClipExport::StartChannels(std::string* error) {
    // Starts at the largest value so the first channel's key time always lowers it.
    totals_.start = UINT64_MAX;
    for (Track& track : tracks_) {
        if (!track.channel->Start(range_.from, error)) return false;
        totals_.start = std::min(totals_.start, track.channel->keyTime());
    }
    return true;
}

bool ClipExport::AddTracks(std::string* error) {
    for (Track& track : tracks_) {
        const ClipChannel& channel = *track.channel;
        const std::string name = "ch " + std::to_string(channel.channel());
        const FrameInfo* key = channel.Current();
        // The channel's current frame is the key frame Start landed on; its data goes to the
        // writer with the codec, size and rate.
        const ClipVideo video{channel.video().szCodec,
                              static_cast<int>(channel.video().nWidth),
                              static_cast<int>(channel.video().nHeight),
                              channel.video().dFrameRate,
                              key->pData,
                              key->nDataLen};
        track.video = writer_.AddVideo(video, name, error);
        if (track.video < 0) return false;
        // A channel without usable sound gets a video track only, and its audio stays -1.
        if (!channel.hasSound()) continue;
        if (!track.encoder.Open(static_cast<int>(channel.sound().nSamplesPerSec), channel.sound().nChannels, error)) {
            return false;
        }
        track.audio = writer_.AddAudio(*track.encoder.context(), name, error);
        if (track.audio < 0) return false;
    }
    return true;
}

// The channel whose current frame comes first, or null when all are done.
ClipExport::Track* ClipExport::Earliest() {
    Track* earliest = nullptr;
    for (Track& track : tracks_) {
        const FrameInfo* frame = track.channel->Current();
        // Frames at or past range_.to count as finished, so a channel stops there even when it has
        // more.
        if (frame == nullptr || frame->nTimeStamp >= range_.to) continue;
        // Strict < keeps the earlier track on equal times.
        if (earliest == nullptr || frame->nTimeStamp < earliest->channel->Current()->nTimeStamp) earliest = &track;
    }
    return earliest;
}

bool ClipExport::TakeSound(Track* track, const FrameInfo& frame, std::string* error) {
    const WAVEFORMATEX& sound = track->channel->sound();
    if (track->firstSample < 0) {
        const uint64_t time = frame.nTimeStamp;  // a copy: the record is packed
        track->firstSample =
            static_cast<int64_t>((time - std::min(time, totals_.start)) * sound.nSamplesPerSec / 1000000);
    }
    const size_t values = frame.nDataLen / sizeof(int16_t);
    // Counted per channel: 2048 values of stereo are 1024 samples.
    totals_.audioSamples += values / sound.nChannels;
    const int64_t offset = track->firstSample;
    const int stream = track->audio;
    return track->encoder.Add(
        reinterpret_cast<const int16_t*>(frame.pData), values,
        [&](AVPacket* packet) {
            // The encoder counts from its own sample 0; the offset places the packets at the
            // clip's sample where this track's sound began.
            packet->pts += offset;
            packet->dts += offset;
            return writer_.WriteAudio(stream, packet, error);
        },
        error);
}

bool ClipExport::TakeFrame(Track* track, const FrameInfo& frame, std::string* error) {
    // An empty frame is skipped without error.
    if (frame.pData == nullptr || frame.nDataLen == 0) return true;
    const bool key = frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY;
    if (key || frame.nFrameType == ZAZAVO_FRAME_VIDEO) {
        // A joined recording that starts before the last one ended repeats
        // times that the track already holds: MP4 takes no step back.
        if (track->channel->recording() != track->recording) {
            track->recording = track->channel->recording();
            // After a switch, frames of the new recording must pass the last time written: after a
            // frame at 10 s, a joined recording that restarts at 8 s writes nothing until it
            // passes 10 s.
            track->floor = track->lastVideo;
        }
        const auto time = static_cast<int64_t>(frame.nTimeStamp - totals_.start);
        // The first recording's floor is -1, so the starting key frame at time 0 is written.
        if (time <= track->floor) return true;
        track->lastVideo = std::max(track->lastVideo, time);
        ++totals_.videoFrames;
        return writer_.WriteVideo(track->video, frame.pData, frame.nDataLen, time, key, error);
    }
    // Sound of a track without an AAC stream, and frames of other kinds, are dropped.
    if (frame.nFrameType == ZAZAVO_FRAME_AUDIO && track->audio >= 0) return TakeSound(track, frame, error);
    return true;
}

bool ClipExport::FinishSound(std::string* error) {
    for (Track& track : tracks_) {
        if (track.audio < 0) continue;
        // A track that never received sound keeps firstSample -1; its packets then start at 0.
        const int64_t offset = std::max<int64_t>(track.firstSample, 0);
        const int stream = track.audio;
        const bool finished = track.encoder.Finish(
            [&](AVPacket* packet) {
                packet->pts += offset;
                packet->dts += offset;
                return writer_.WriteAudio(stream, packet, error);
            },
            error);
        if (!finished) return false;
    }
    return true;
}

void ClipExport::ShowProgress(uint64_t time) {
    // Clips of 30 s or less from their zero print nothing; longer ones print at most one line per
    // 30 s of frame time.
    if (range_.to - totals_.start <= kProgressStep || time < nextProgress_) return;
    progress_ << "zazavo export: " << (time - totals_.start) / 1000000 << " of "
              << (range_.to - totals_.start) / 1000000 << " s\n";
    progress_.flush();
    nextProgress_ = time + kProgressStep;
}

bool ClipExport::Write(const std::string& path, const std::string& shown, std::string* error) {
    if (!writer_.Open(path, shown, error) || !StartChannels(error) || !AddTracks(error)) return false;
    if (!writer_.Start(CreationTimeOf(totals_.start), error)) return false;
    nextProgress_ = totals_.start + kProgressStep;
    for (Track* track = Earliest(); track != nullptr; track = Earliest()) {
        // Copied, since Advance leaves the pointer from Current no longer valid.
        const FrameInfo frame = *track->channel->Current();
        if (!TakeFrame(track, frame, error) || !track->channel->Advance(error)) return false;
        // Progress uses the copied frame's time, after the channel has moved on.
        ShowProgress(frame.nTimeStamp);
    }
    // Sound alone does not make a clip.
    if (totals_.videoFrames == 0) {
        *error = "no video frame lies between " + FormatFrameTime(range_.from) + " and " + FormatFrameTime(range_.to);
        return false;
    }
    return FinishSound(error) && writer_.Finish(error);
}
