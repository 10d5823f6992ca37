// The decoder of one stream, opened with the stream's parameters.
#pragma once

#include "reader/ffmpeg_ptr.h"

// nullptr when no decoder is there for the codec or it does not open: a
// context that did not open is no decoder, and nothing may flush or feed it.
CodecContextPtr OpenStreamDecoder(const AVCodecParameters* pCodec);
