// Annex B streams compared NAL unit by NAL unit. The reader filters every
// packet on its own (it flushes the bit-stream filter after each, so that a
// key frame reached by a seek carries its parameter sets); the ffmpeg tool
// keeps the filter's state across packets and so stops prepending the
// parameter sets once it has seen them in the stream. The library's stream
// may therefore hold parameter sets that FFmpeg's holds only once: those
// repeats, byte-equal to a parameter set of FFmpeg's stream, are allowed;
// every other byte must match.
#pragma once

#include <cstddef>
#include <string>

struct AnnexBMatch {
    bool bSame = false;
    size_t nRepeatedParameterSets = 0;  // in ours, allowed
    size_t nFirstDifference = 0;        // byte offset in ours when not the same
};

// codec: "h264" or "hevc" (which NAL unit types are parameter sets); for any
// other codec the streams must be byte-identical.
AnnexBMatch MatchAnnexB(const std::string& ours, const std::string& theirs, const std::string& codec);
