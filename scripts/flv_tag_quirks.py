#!/usr/bin/env python3
"""flv_tag_quirks.py IN.flv OUT.flv QUIRK [TAIL]: rewrites every tag of an FLV
as writers lay them out that FFmpeg's FLV demuxer reads as usual: QUIRK is
stream_id_1 (the stream id, 0 by the format, is 1), trailer_data_size (the
size after each tag is its data size, not the tag's) or
trailer_data_size_plus_10. With TAIL, only the last TAIL bytes are written,
as the tail scanner sees a file's end. For the fuzzers' seeds
(tests/fuzz/corpus/fuzz_reader_memory and fuzz_flv_tail)."""
import sys

EXTRA = {"stream_id_1": 11, "trailer_data_size": 0, "trailer_data_size_plus_10": 10}


def main(source, target, quirk, tail=None):
    data = bytearray(open(source, "rb").read())
    at = 13
    while at + 11 <= len(data):
        size = int.from_bytes(data[at + 1:at + 4], "big")
        trailer = at + 11 + size
        if trailer + 4 > len(data):
            break
        if quirk == "stream_id_1":
            data[at + 10] = 1
        data[trailer:trailer + 4] = (size + EXTRA[quirk]).to_bytes(4, "big")
        at = trailer + 4
    if tail is not None:
        data = data[-int(tail):]
    open(target, "wb").write(bytes(data))


if __name__ == "__main__":
    main(*sys.argv[1:])
