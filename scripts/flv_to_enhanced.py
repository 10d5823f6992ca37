#!/usr/bin/env python3
"""flv_to_enhanced.py IN.flv OUT.flv FOURCC: rewrites an FLV of H.264 (codec 7)
or H.265 (codec 12) video and AAC audio with the extended headers: video as
FOURCC (avc1 or hvc1) sequence starts, coded frames (without a composition
time, CodedFramesX, every other one whose offset is 0) and a sequence end at
time 0 at the end, as OBS writes it; AAC as mp4a. For the fuzzers' seeds."""
import sys

import flvtags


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
    head, tags = flvtags.read(source)
    out, frames = [], 0
    for t in tags:
        kind, body = t["type"] & 0x1F, bytes(t["body"])
        if kind == 9 and len(body) >= 5 and body[0] & 0x0F in (7, 12):
            frames += body[1] == 1
            body = enhanced_video(body, fourcc, frames)
        elif kind == 8 and len(body) >= 2 and body[0] >> 4 == 10:
            body = bytes([0x90 | (body[1] != 0)]) + b"mp4a" + body[2:]
        if body is not None:
            out.append(flvtags.tag(kind, t["time"], body))
    out.append(flvtags.tag(9, 0, bytes([0x80 | 1 << 4 | 2]) + fourcc))
    flvtags.write(target, head, out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3].encode())
