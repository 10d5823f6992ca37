// Test recordings in enhanced FLV (the extended RTMP header): made from the
// tags of the codec-12 writer (the same H.265 samples behind the hvc1
// FourCC, so that a reader must deliver from both exactly the same frames),
// or from the packets of streams that the ffmpeg tool encodes.
#pragma once

#include "hevc_flv_writer.h"

struct EnhancedFlvForm {
    // Frames whose composition offset is 0 go in CodedFramesX tags.
    bool bCodedFramesX = true;
    // A Metadata tag (colour information) after the sequence start.
    bool bMetadata = true;
    // The SequenceEnd tag has time 0, as OBS writes it; else the time of the
    // last frame.
    bool bEndAtTimeZero = true;
    // Every tag multitrack, its samples in the first track and a second
    // track of other bytes after them.
    bool bMultitrack = false;
};

// The source with every video tag in the enhanced form; audio unchanged.
HevcFlvSource ToEnhancedHevc(const HevcFlvSource& source, const EnhancedFlvForm& form);

// The FourCC of every enhanced video tag replaced.
void ReplaceVideoFourCc(HevcFlvSource* pSource, const char fourCc[4]);

// The audio tags (AAC of the codec-12 writer) as mp4a tags of sound format
// 9, multitrack ones as EnhancedFlvForm::bMultitrack makes them.
void ToEnhancedAac(HevcFlvSource* pSource, bool bMultitrack = false);

// What the ffmpeg tool encodes, and the FourCCs the tags name.
struct EnhancedCodecs {
    const char* szVideoFourCc;  // "avc1", "hvc1", "av01", "vp09"
    const char* szVideoArgs;    // the tool's video encoder options
    const char* szAudioFourCc;  // "Opus", "mp4a", "fLaC", ".mp3", "ac-3"
    const char* szAudioArgs;    // the tool's audio encoder options
};

// Encodes 2 s of the test pattern (160x120, 25 fps, a key frame every 25
// frames) and a 48 kHz tone into Matroska and writes every packet as an
// enhanced tag: a sequence start with the codec's configuration for each
// stream, CodedFrames (CodedFramesX for frames without a composition
// offset), and a SequenceEnd at time 0 at the end. scratchFolder ends in '/'.
bool EncodeEnhancedSource(const std::string& scratchFolder, const EnhancedCodecs& codecs, HevcFlvSource* pSource);
