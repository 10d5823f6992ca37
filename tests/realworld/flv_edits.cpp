/*
 * Edits FLV files in place. Each function loads the whole file into memory and walks its complete
 * tags, where each callback offset points at a tag header and the byte after that header is the
 * first byte of the tag's data. It then patches flag nibbles, codec ids, timestamps or the
 * metadata's frame-rate number, or appends or cuts bytes, and writes the buffer back. Most
 * functions answer false when the load fails or when nothing was changed, so a caller can tell an
 * edit that did not happen. ExtendWithZeros alone works on the path directly through truncate.
 */
#include "realworld/flv_edits.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/flv_bytes.h"

bool FlagEveryVideoTagKey(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!LoadFlvBytes(path, &bytes)) return false;
    int changed = 0;
    ForEachWholeFlvTag(bytes, [&](size_t at) {
        // Tags with no data are skipped so the first data byte is never read past the tag.
        if (FlvTagType(&bytes[at]) == 9 && FlvTagDataSize(&bytes[at]) > 0) {
            uint8_t& flags = bytes[at + kFlvTagHeaderSize];
            if ((flags >> 4) != 1) ++changed;
            // Keeps the codec-id nibble and sets the frame-type nibble to 1, e.g. 0x27 becomes
            // 0x17.
            flags = static_cast<uint8_t>((flags & 0x0F) | 0x10);
        }
    });
    return changed > 0 && StoreFlvBytes(path, bytes);
}

bool FlagEveryOtherKeyTagInter(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!LoadFlvBytes(path, &bytes)) return false;
    int keys = 0;
    int changed = 0;
    ForEachWholeFlvTag(bytes, [&](size_t at) {
        uint8_t& flags = bytes[at + kFlvTagHeaderSize];
        const bool bPicture =
            FlvTagType(&bytes[at]) == 9 && FlvTagDataSize(&bytes[at]) > 5 && bytes[at + kFlvTagHeaderSize + 1] == 1;
        // Short-circuiting means keys is incremented only for key-frame pictures, so only the 2nd,
        // 4th and later ones are reached below.
        if (!bPicture || (flags >> 4) != 1 || ++keys % 2 != 0) return;
        // Frame type 2 with the codec id kept, e.g. 0x17 becomes 0x27.
        flags = static_cast<uint8_t>((flags & 0x0F) | 0x20);
        ++changed;
    });
    return changed > 0 && StoreFlvBytes(path, bytes);
}

bool SwitchCodecOfEarlyTags(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!LoadFlvBytes(path, &bytes)) return false;
    int nAudio = 0;
    int nVideo = 0;
    bool bAudioSwitched = false;
    bool bVideoSwitched = false;
    ForEachWholeFlvTag(bytes, [&](size_t at) {
        // Empty tags are neither counted nor changed, so "third" and "fifth" count only tags with
        // data.
        if (FlvTagDataSize(&bytes[at]) == 0) return;
        uint8_t& first = bytes[at + kFlvTagHeaderSize];
        const int type = FlvTagType(&bytes[at]);
        // The third audio tag names ADPCM (sound format 1) ...
        if (type == 8 && ++nAudio == 3) {
            first = static_cast<uint8_t>((first & 0x0F) | 0x10);
            bAudioSwitched = true;
        }
        // ... and the fifth video tag Sorenson H.263 (codec id 2).
        if (type == 9 && ++nVideo == 5) {
            first = static_cast<uint8_t>((first & 0xF0) | 0x02);
            bVideoSwitched = true;
        }
    });
    // Fails when the file holds fewer than 3 audio or 5 video tags with data.
    return bAudioSwitched && bVideoSwitched && StoreFlvBytes(path, bytes);
}

bool AppendBrokenVideoTag(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!LoadFlvBytes(path, &bytes)) return false;
    uint32_t lastTime = 0;
    ForEachWholeFlvTag(bytes, [&](size_t at) { lastTime = FlvTagTime(&bytes[at]); });
    // With no tags lastTime stays 0, so the new tag is stamped 40.
    const uint32_t time = lastTime + 40;
    // Key, AVC NAL units, no composition offset; a NAL unit of 16 bytes by
    // its length field, of which 2 are there.
    const uint8_t payload[11] = {0x17, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x65, 0x88};
    // The header holds type 9, a big-endian 24-bit data size of which only the low byte is set,
    // the low 24 bits of the time big-endian followed by its top 8 bits, and a zero stream id.
    const uint8_t tag[kFlvTagHeaderSize] = {9,
                                            0,
                                            0,
                                            sizeof payload,
                                            static_cast<uint8_t>(time >> 16),
                                            static_cast<uint8_t>(time >> 8),
                                            static_cast<uint8_t>(time),
                                            static_cast<uint8_t>(time >> 24),
                                            0,
                                            0,
                                            0};
    bytes.insert(bytes.end(), tag, tag + sizeof tag);
    bytes.insert(bytes.end(), payload, payload + sizeof payload);
    // The trailing previous-tag size covers the header plus 11 payload bytes, which is 22 with an
    // 11-byte header.
    const uint32_t previous = kFlvTagHeaderSize + sizeof payload;
    const uint8_t trailer[4] = {static_cast<uint8_t>(previous >> 24), static_cast<uint8_t>(previous >> 16),
                                static_cast<uint8_t>(previous >> 8), static_cast<uint8_t>(previous)};
    bytes.insert(bytes.end(), trailer, trailer + 4);
    return StoreFlvBytes(path, bytes);
}

bool CutInLastKeyFrameTag(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!LoadFlvBytes(path, &bytes)) return false;
    size_t last = 0;
    ForEachWholeFlvTag(bytes, [&](size_t at) {
        // A video tag, frame type key, AVC NAL units (not the sequence header).
        if (FlvTagType(&bytes[at]) == 9 && FlvTagDataSize(&bytes[at]) > 2 &&
            (bytes[at + kFlvTagHeaderSize] >> 4) == 1 && bytes[at + kFlvTagHeaderSize + 1] == 1) {
            last = at;
        }
    });
    // Offset 0 stands for "no such tag found".
    if (last == 0) return false;
    const size_t size = FlvTagDataSize(&bytes[last]);
    // Keeps the header and half the data, e.g. 500 of 1000 bytes, and drops the rest of the tag,
    // its trailer and every later byte.
    bytes.resize(last + kFlvTagHeaderSize + size / 2);
    return StoreFlvBytes(path, bytes);
}

bool KeepFirstHalf(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!LoadFlvBytes(path, &bytes)) return false;
    // An odd size rounds down, and the cut can fall inside any tag.
    bytes.resize(bytes.size() / 2);
    return StoreFlvBytes(path, bytes);
}

bool ExtendWithZeros(const std::string& path, long long size) {
    // Grows the file sparsely when size exceeds its length and shrinks it when size is smaller;
    // only a zero return counts as success.
    return truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

namespace {

// An AMF0 key: a big-endian length of 9, the name, then the number type marker 0x00. The explicit
// length of 12 is needed because the literal contains NUL bytes.
const std::string kFrameRateKey(
    "\x00\x09"
    "framerate\x00",
    12);

size_t FindFrameRateKey(const std::vector<uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(kFrameRateKey);
    // The offset is answered only when the 8 bytes of the number after the key lie inside the
    // file.
    return at != std::string::npos && at + kFrameRateKey.size() + 8 <= bytes.size() ? at : std::string::npos;
}

}  // namespace

bool StateFrameRate(const std::string& path, double rate) {
    std::vector<uint8_t> bytes;
    if (!LoadFlvBytes(path, &bytes)) return false;
    const size_t at = FindFrameRateKey(bytes);
    if (at == std::string::npos) return false;
    uint64_t bits = 0;
    std::memcpy(&bits, &rate, sizeof bits);
    // The double's bits are written big-endian as AMF numbers are, e.g. 12.0 gives 40 28 00 00 00
    // 00 00 00.
    for (int i = 0; i < 8; ++i) bytes[at + kFrameRateKey.size() + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    return StoreFlvBytes(path, bytes);
}

bool JitterVideoTimesWithoutStatedRate(const std::string& path, uint32_t periodMs) {
    std::vector<uint8_t> bytes;
    if (!LoadFlvBytes(path, &bytes)) return false;
    const size_t at = FindFrameRateKey(bytes);
    if (at == std::string::npos) return false;
    // Turns "framerate" into "xramerate" without changing its length, so later offsets stay valid
    // while a lookup by that name finds nothing.
    bytes[at + 2] = 'x';
    uint32_t n = 0;
    ForEachWholeFlvTag(bytes, [&](size_t tag) {
        if (FlvTagType(&bytes[tag]) != 9 || FlvTagDataSize(&bytes[tag]) == 0) return;
        // With periodMs 133 the frames get 0, 1, 133, 134, 266 and so on: two frames per 133 ms,
        // about 15 a second.
        const uint32_t time = (n / 2) * periodMs + (n % 2);
        ++n;
        SetFlvTagTime(&bytes[tag], time);
    });
    return n > 0 && StoreFlvBytes(path, bytes);
}

bool WrapTimesAt32Bits(const std::string& path, uint32_t msBeforeWrap) {
    std::vector<uint8_t> bytes;
    if (!LoadFlvBytes(path, &bytes)) return false;
    int changed = 0;
    ForEachWholeFlvTag(bytes, [&](size_t tag) {
        const int type = FlvTagType(&bytes[tag]);
        if (type != 8 && type != 9) return;
        const uint32_t time = FlvTagTime(&bytes[tag]);
        // Unsigned subtraction wraps: with msBeforeWrap 10000, time 0 becomes 4294957296 and time
        // 10000 becomes 0.
        const uint32_t wrapped = time - msBeforeWrap;  // modulo 2^32
        SetFlvTagTime(&bytes[tag], wrapped);
        ++changed;
    });
    return changed > 0 && StoreFlvBytes(path, bytes);
}
