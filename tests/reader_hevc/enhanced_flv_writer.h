// Test recordings in enhanced FLV (the extended RTMP header), made from the
// tags of the codec-12 writer: the same H.265 samples behind the hvc1
// FourCC, so that a reader must deliver from both exactly the same frames.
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
};

// The source with every video tag in the enhanced form; audio unchanged.
HevcFlvSource ToEnhancedHevc(const HevcFlvSource& source, const EnhancedFlvForm& form);

// The FourCC of every enhanced video tag replaced.
void ReplaceVideoFourCc(HevcFlvSource* pSource, const char fourCc[4]);
