// Reading what a recording's packets span: the duration reported for it and
// the frame rate its last packets keep, read through the demuxer and weighed
// by the recording's times (reader/recording_times.h).
#pragma once

#include <cstdint>

#include "reader/demuxer.h"
#include "reader/recording_times.h"

// What the file holds, in milliseconds: the span of its audio and video
// packets, or the duration its container states where the packets agree with
// it (reader/media_span.h). FLV and MPEG-TS carry the time of their last
// packets at their end, so the end is read, never the whole file. Containers
// that cannot be read from a byte position (Matroska, MP4) hold an index:
// their stated duration is taken as it is from a few seconds on, and a
// shorter one is held against the packets, read in full. The rate that the
// packets read keep is noted in *pTimes. The demuxer is left at the start.
int32_t ReadDurationMs(CDemuxer* pDemuxer, CRecordingTimes* pTimes);

// The container's own duration in microseconds; 0 when it states none, only
// guesses it from the bit rate, or states one beyond what 32-bit
// milliseconds hold (a field that counts from 1970, say). An FLV file's is
// the one its first onMetaData states where its head shows that: FFmpeg's
// demuxer takes the duration of a later script tag once it reads so far,
// and how far an opening's stream analysis read must not change it.
int64_t StatedDurationUs(const CDemuxer& demuxer);
