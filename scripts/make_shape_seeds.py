#!/usr/bin/env python3
"""make_shape_seeds.py BASE.FLV OTHER.FLV OUT_DIR: writes seeds for the reader
fuzzers, each a recording of BASE (H.264 + AAC, a few KB) rewritten into one
shape that the reader's fast paths must read as FFmpeg does: stream ids of 1,
trailers of the data size and of the data size + 10, pictures flagged inter
that hold an IDR or an I slice, a second sequence header of another picture
size (OTHER's), audio on a clock 70 s ahead, a clock reset and a clock
stepped back, a picture before the configuration, and enhanced tags (ModEx,
multitrack, coded frames without composition time)."""
import sys

import flvtags


def is_video(t, packet_type=None):
    return t["type"] == 9 and len(t["body"]) > 1 and (packet_type is None or t["body"][1] == packet_type)


def copy(tags):
    return [dict(t, body=bytearray(t["body"])) for t in tags]


def shapes(tags, other):
    def each(fn):
        out = copy(tags)
        for t in out:
            fn(t)
        return out

    yield "stream_id_1", each(lambda t: t.update(stream=1))
    yield "trailer_data_size", each(lambda t: t.update(trailer=lambda n: n))
    yield "trailer_data_size_plus_10", each(lambda t: t.update(trailer=lambda n: n + 10))
    out = copy(tags)
    keys = [t for t in out if is_video(t, 1) and t["body"][0] >> 4 == 1]
    keys[1]["body"][0] = 0x27  # an IDR picture flagged inter
    yield "inter_flagged_idr", out
    out = copy(tags)
    config = next(t for t in other if is_video(t, 0))
    second_key = [i for i, t in enumerate(out) if is_video(t, 1) and t["body"][0] >> 4 == 1][1]
    out.insert(second_key, dict(config, time=out[second_key]["time"], body=bytearray(config["body"])))
    yield "second_config_other_size", out
    yield "audio_70s_ahead", each(lambda t: t.update(time=t["time"] + 70000) if t["type"] == 8 else None)
    out = copy(tags)
    half = len(out) // 2
    base = out[half]["time"]
    for t in out[half:]:
        t["time"] -= base
    yield "clock_reset", out
    out = copy(tags)
    for t in out[half:]:
        t["time"] = max(0, t["time"] - 300)
    yield "clock_step_back", out
    out = copy(tags)
    inter = next(t for t in out if is_video(t, 1) and t["body"][0] >> 4 == 2)
    at = next(i for i, t in enumerate(out) if is_video(t, 0))
    out.insert(at, dict(inter, body=bytearray(inter["body"])))
    yield "picture_before_config", out
    # Enhanced: the video tags as hvc1-like ModEx, multitrack and CodedFramesX.
    # ModEx (7) and coded frames without composition time (3): the FourCC,
    # then the units; multitrack (6), one track of coded frames (type 0x01),
    # track id 0, then the composition time and the units.
    for name, packet_type in (("enhanced_modex", 7), ("enhanced_multitrack", 6), ("enhanced_codedframesx", 3)):
        out = copy(tags)
        for t in out:
            if is_video(t, 1):
                key = 0x10 if t["body"][0] >> 4 == 1 else 0x20
                first = bytearray([0x80 | key | packet_type])
                if packet_type == 6:
                    t["body"] = first + b"\x01avc1\x00" + t["body"][2:]
                else:
                    t["body"] = first + b"avc1" + t["body"][5:]
        yield name, out


def main():
    base, other, out_dir = sys.argv[1:4]
    head, tags = flvtags.read(base)
    _, other_tags = flvtags.read(other)
    for name, shaped in shapes(tags, other_tags):
        flvtags.write(f"{out_dir}/{name}.flv", head, shaped)


if __name__ == "__main__":
    main()
