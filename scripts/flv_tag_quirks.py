#!/usr/bin/env python3
"""flv_tag_quirks.py IN.flv OUT.flv QUIRK [TAIL]: rewrites every tag of an FLV
as writers lay them out that FFmpeg's FLV demuxer reads as usual: QUIRK is
stream_id_1 (the stream id, 0 by the format, is 1), trailer_data_size (the
size after each tag is its data size, not the tag's) or
trailer_data_size_plus_10. With TAIL, only the last TAIL bytes are written,
as the tail scanner sees a file's end. For the fuzzers' seeds
(tests/fuzz/corpus/fuzz_reader_memory and fuzz_flv_tail)."""
import sys

import flvtags

TRAILERS = {"stream_id_1": lambda n: n + 11, "trailer_data_size": lambda n: n,
            "trailer_data_size_plus_10": lambda n: n + 10}


def main(source, target, quirk, tail=None):
    head, tags = flvtags.read(source)
    for t in tags:
        t["trailer"] = TRAILERS[quirk]
        if quirk == "stream_id_1":
            t["stream"] = 1
    data = flvtags.join(head, tags)
    if tail is not None:
        data = data[-int(tail):]
    with open(target, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(*sys.argv[1:])
