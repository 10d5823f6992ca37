"""FLV files taken apart into tags and put together again, for the scripts
that write seeds and fixtures as other writers lay their tags out.

A tag is a dict: type (the whole first byte), time (milliseconds, 32 bits),
stream (the stream id), body (a bytearray) and trailer (None for the tag's
size, else a function of the body's size giving the PreviousTagSize)."""


def split(data):
    """The header with its first PreviousTagSize, and the whole tags after it
    (a tag cut by the file's end is left out)."""
    first = int.from_bytes(data[5:9], "big") + 4
    tags, pos = [], first
    while pos + 11 <= len(data):
        size = int.from_bytes(data[pos + 1:pos + 4], "big")
        if pos + 11 + size + 4 > len(data):
            break
        tags.append({"type": data[pos],
                     "time": int.from_bytes(data[pos + 4:pos + 7], "big") | (data[pos + 7] << 24),
                     "stream": int.from_bytes(data[pos + 8:pos + 11], "big"),
                     "body": bytearray(data[pos + 11:pos + 11 + size]),
                     "trailer": None})
        pos += 11 + size + 4
    return bytearray(data[:first]), tags


def tag(kind, time, body, stream=0, trailer=None):
    """A tag dict, for tags a script writes anew."""
    return {"type": kind, "time": time, "stream": stream, "body": bytearray(body), "trailer": trailer}


def join(head, tags):
    out = bytearray(head)
    for t in tags:
        body, time = t["body"], t["time"] & 0xFFFFFFFF
        out += bytes([t["type"]]) + len(body).to_bytes(3, "big") + (time & 0xFFFFFF).to_bytes(3, "big")
        out += bytes([time >> 24]) + t["stream"].to_bytes(3, "big") + body
        trailer = len(body) + 11 if t["trailer"] is None else t["trailer"](len(body))
        out += (trailer & 0xFFFFFFFF).to_bytes(4, "big")
    return out


def read(path):
    with open(path, "rb") as f:
        return split(f.read())


def write(path, head, tags):
    with open(path, "wb") as f:
        f.write(join(head, tags))
