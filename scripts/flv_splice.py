#!/usr/bin/env python3
"""flv_splice.py OUT.flv IN.flv...: one recording of several FLV files, as a
recorder writes on in one file when its resolution is switched: the first
file's header and metadata, then every file's tags, each file's times going
on from where the one before ended (its last tag's time and one frame of
40 ms), with its sequence headers again before its frames. The metadata of
the later files and every end of sequence but the last are left out. For
the fuzzers' seeds."""
import sys


def tags(data):
    at = int.from_bytes(data[5:9], "big") + 4
    while at + 11 <= len(data):
        size = int.from_bytes(data[at + 1:at + 4], "big")
        time = int.from_bytes(data[at + 4:at + 7], "big") | data[at + 7] << 24
        yield data[at], time, data[at + 11:at + 11 + size]
        at += 11 + size + 4


def tag(kind, time, body):
    header = bytes([kind]) + len(body).to_bytes(3, "big") + (time & 0xFFFFFF).to_bytes(3, "big")
    header += bytes([(time >> 24) & 0xFF]) + b"\0\0\0"
    return header + body + (len(body) + 11).to_bytes(4, "big")


def is_end_of_sequence(kind, body):
    return kind == 9 and len(body) >= 2 and body[0] & 0x80 == 0 and body[1] == 2


def main(target, sources):
    files = [open(path, "rb").read() for path in sources]
    out = bytearray(files[0][:int.from_bytes(files[0][5:9], "big") + 4])
    offset = 0
    for index, data in enumerate(files):
        last = 0
        for kind, time, body in tags(data):
            if (kind == 18 and index > 0) or (is_end_of_sequence(kind, body) and index < len(files) - 1):
                continue
            out += tag(kind, time + offset, body)
            last = max(last, time + offset)
        offset = last + 40
    open(target, "wb").write(out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
