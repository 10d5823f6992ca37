#!/bin/sh
# check_layers.sh SOURCE_DIR: outside reader/ no source includes FFmpeg's
# headers or the reader headers that bring them; the rest of the library asks
# a recording for its information through reader/rec_file_info_open.h.
# Within reader/, what FLV means (reader/flv/) and where bytes come from
# (reader/input/) know nothing of the parts above them: neither includes the
# facade, the navigator or the demuxer.
cd "$1" || exit 2
found=$(grep -rnE '#include [<"](libav|libsw)|#include "reader/(ffmpeg_ptr|file_flv|demuxer|demuxer_input|video_path|audio_path|key_frame_navigator|stream_decoder|duration_reader)\.h"' \
  interface search log support platform)
if [ -n "$found" ]; then
  echo "FFmpeg headers outside reader/:"
  echo "$found"
  exit 1
fi
found=$(grep -rnE '#include "reader/(file_flv|key_frame_navigator|demuxer|format_opener)\.h"' reader/flv reader/input)
if [ -n "$found" ]; then
  echo "reader/flv/ or reader/input/ includes a part above it:"
  echo "$found"
  exit 1
fi
