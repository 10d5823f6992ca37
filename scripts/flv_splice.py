#!/usr/bin/env python3
"""flv_splice.py OUT.flv IN.flv...: one recording of several FLV files, as a
recorder writes on in one file when its resolution is switched: the first
file's header and metadata, then every file's tags, each file's times going
on from where the one before ended (its last tag's time and one frame of
40 ms), with its sequence headers again before its frames. The metadata of
the later files and every end of sequence but the last are left out. For
the fuzzers' seeds."""
import sys

import flvtags


def is_end_of_sequence(t):
    body = t["body"]
    return t["type"] == 9 and len(body) >= 2 and body[0] & 0x80 == 0 and body[1] == 2


def main(target, sources):
    files = [flvtags.read(path) for path in sources]
    out = []
    offset = 0
    for index, (_, tags) in enumerate(files):
        last = 0
        for t in tags:
            if (t["type"] == 18 and index > 0) or (is_end_of_sequence(t) and index < len(files) - 1):
                continue
            out.append(dict(t, time=t["time"] + offset))
            last = max(last, t["time"] + offset)
        offset = last + 40
    flvtags.write(target, files[0][0], out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
