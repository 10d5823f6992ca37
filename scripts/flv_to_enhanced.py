#!/usr/bin/env python3
"""flv_to_enhanced.py IN.flv OUT.flv FOURCC: rewrites an FLV of H.264 (codec 7)
or H.265 (codec 12) video and AAC audio with the extended headers: video as
FOURCC (avc1 or hvc1) sequence starts, coded frames (without a composition
time, CodedFramesX, every other one whose offset is 0) and a sequence end at
time 0 at the end, as OBS writes it; AAC as mp4a. For the fuzzers' seeds."""
import struct
import sys


def tag(kind, time, body):
    header = bytes([kind]) + len(body).to_bytes(3, "big") + (time & 0xFFFFFF).to_bytes(3, "big")
    header += bytes([(time >> 24) & 0xFF]) + b"\0\0\0"
    return header + body + (len(body) + 11).to_bytes(4, "big")


def enhanced_video(body, fourcc, frames):
    frame_type, packet_type, offset, payload = body[0] >> 4, body[1], body[2:5], body[5:]
    first = 0x80 | frame_type << 4
    if packet_type == 0:
        return bytes([first]) + fourcc + payload
    if packet_type != 1:
        return None
    if frames % 2 and offset == b"\0\0\0":
        return bytes([first | 3]) + fourcc + payload
    return bytes([first | 1]) + fourcc + offset + payload


def main(source, target, fourcc):
    data = open(source, "rb").read()
    header_size = struct.unpack(">I", data[5:9])[0]
    out = bytearray(data[: header_size + 4])
    pos, frames = header_size + 4, 0
    while pos + 11 <= len(data):
        kind, size = data[pos] & 0x1F, int.from_bytes(data[pos + 1 : pos + 4], "big")
        time = int.from_bytes(data[pos + 4 : pos + 7], "big") | data[pos + 7] << 24
        body = data[pos + 11 : pos + 11 + size]
        pos += 11 + size + 4
        if kind == 9 and len(body) >= 5 and body[0] & 0x0F in (7, 12):
            frames += body[1] == 1
            body = enhanced_video(body, fourcc, frames)
        elif kind == 8 and len(body) >= 2 and body[0] >> 4 == 10:
            body = bytes([0x90 | (body[1] != 0)]) + b"mp4a" + body[2:]
        if body is not None:
            out += tag(kind, time, body)
    out += tag(9, 0, bytes([0x80 | 1 << 4 | 2]) + fourcc)
    open(target, "wb").write(out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3].encode())
