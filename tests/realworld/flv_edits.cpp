#include "realworld/flv_edits.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 9;
constexpr size_t kTagHeaderSize = 11;

bool Load(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes->size() >= kHeaderSize + 4 && (*bytes)[0] == 'F' && (*bytes)[1] == 'L' && (*bytes)[2] == 'V';
}

bool Store(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

uint32_t Be24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

// Calls visit(offset of the tag header) for every whole tag.
template <typename Visit>
void ForEachTag(const std::vector<uint8_t>& bytes, Visit visit) {
    size_t at = kHeaderSize + 4;
    while (at + kTagHeaderSize <= bytes.size()) {
        const size_t size = Be24(&bytes[at + 1]);
        if (at + kTagHeaderSize + size + 4 > bytes.size()) break;
        visit(at);
        at += kTagHeaderSize + size + 4;
    }
}

}  // namespace

bool FlagEveryVideoTagKey(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!Load(path, &bytes)) return false;
    int changed = 0;
    ForEachTag(bytes, [&](size_t at) {
        if ((bytes[at] & 0x1F) == 9 && Be24(&bytes[at + 1]) > 0) {
            uint8_t& flags = bytes[at + kTagHeaderSize];
            if ((flags >> 4) != 1) ++changed;
            flags = static_cast<uint8_t>((flags & 0x0F) | 0x10);
        }
    });
    return changed > 0 && Store(path, bytes);
}

bool FlagEveryOtherKeyTagInter(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!Load(path, &bytes)) return false;
    int keys = 0;
    int changed = 0;
    ForEachTag(bytes, [&](size_t at) {
        uint8_t& flags = bytes[at + kTagHeaderSize];
        const bool bPicture =
            (bytes[at] & 0x1F) == 9 && Be24(&bytes[at + 1]) > 5 && bytes[at + kTagHeaderSize + 1] == 1;
        if (!bPicture || (flags >> 4) != 1 || ++keys % 2 != 0) return;
        flags = static_cast<uint8_t>((flags & 0x0F) | 0x20);
        ++changed;
    });
    return changed > 0 && Store(path, bytes);
}

bool SwitchCodecOfEarlyTags(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!Load(path, &bytes)) return false;
    int nAudio = 0;
    int nVideo = 0;
    bool bAudioSwitched = false;
    bool bVideoSwitched = false;
    ForEachTag(bytes, [&](size_t at) {
        if (Be24(&bytes[at + 1]) == 0) return;
        uint8_t& first = bytes[at + kTagHeaderSize];
        const uint8_t type = bytes[at] & 0x1F;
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
    return bAudioSwitched && bVideoSwitched && Store(path, bytes);
}

bool AppendBrokenVideoTag(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!Load(path, &bytes)) return false;
    uint32_t lastTime = 0;
    ForEachTag(bytes, [&](size_t at) { lastTime = Be24(&bytes[at + 4]) | (uint32_t{bytes[at + 7]} << 24); });
    const uint32_t time = lastTime + 40;
    // Key, AVC NAL units, no composition offset; a NAL unit of 16 bytes by
    // its length field, of which 2 are there.
    const uint8_t payload[11] = {0x17, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x65, 0x88};
    const uint8_t tag[kTagHeaderSize] = {9,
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
    const uint32_t previous = kTagHeaderSize + sizeof payload;
    const uint8_t trailer[4] = {static_cast<uint8_t>(previous >> 24), static_cast<uint8_t>(previous >> 16),
                                static_cast<uint8_t>(previous >> 8), static_cast<uint8_t>(previous)};
    bytes.insert(bytes.end(), trailer, trailer + 4);
    return Store(path, bytes);
}

bool CutInLastKeyFrameTag(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!Load(path, &bytes)) return false;
    size_t last = 0;
    ForEachTag(bytes, [&](size_t at) {
        // A video tag, frame type key, AVC NAL units (not the sequence header).
        if ((bytes[at] & 0x1F) == 9 && Be24(&bytes[at + 1]) > 2 && (bytes[at + kTagHeaderSize] >> 4) == 1 &&
            bytes[at + kTagHeaderSize + 1] == 1) {
            last = at;
        }
    });
    if (last == 0) return false;
    const size_t size = Be24(&bytes[last + 1]);
    bytes.resize(last + kTagHeaderSize + size / 2);
    return Store(path, bytes);
}

bool KeepFirstHalf(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!Load(path, &bytes)) return false;
    bytes.resize(bytes.size() / 2);
    return Store(path, bytes);
}

bool ExtendWithZeros(const std::string& path, long long size) {
    return truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

namespace {

const std::string kFrameRateKey(
    "\x00\x09"
    "framerate\x00",
    12);

size_t FindFrameRateKey(const std::vector<uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(kFrameRateKey);
    return at != std::string::npos && at + kFrameRateKey.size() + 8 <= bytes.size() ? at : std::string::npos;
}

}  // namespace

bool StateFrameRate(const std::string& path, double rate) {
    std::vector<uint8_t> bytes;
    if (!Load(path, &bytes)) return false;
    const size_t at = FindFrameRateKey(bytes);
    if (at == std::string::npos) return false;
    uint64_t bits = 0;
    std::memcpy(&bits, &rate, sizeof bits);
    for (int i = 0; i < 8; ++i) bytes[at + kFrameRateKey.size() + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    return Store(path, bytes);
}

bool JitterVideoTimesWithoutStatedRate(const std::string& path, uint32_t periodMs) {
    std::vector<uint8_t> bytes;
    if (!Load(path, &bytes)) return false;
    const size_t at = FindFrameRateKey(bytes);
    if (at == std::string::npos) return false;
    bytes[at + 2] = 'x';
    uint32_t n = 0;
    ForEachTag(bytes, [&](size_t tag) {
        if ((bytes[tag] & 0x1F) != 9 || Be24(&bytes[tag + 1]) == 0) return;
        const uint32_t time = (n / 2) * periodMs + (n % 2);
        ++n;
        bytes[tag + 4] = static_cast<uint8_t>(time >> 16);
        bytes[tag + 5] = static_cast<uint8_t>(time >> 8);
        bytes[tag + 6] = static_cast<uint8_t>(time);
        bytes[tag + 7] = static_cast<uint8_t>(time >> 24);
    });
    return n > 0 && Store(path, bytes);
}

bool WrapTimesAt32Bits(const std::string& path, uint32_t msBeforeWrap) {
    std::vector<uint8_t> bytes;
    if (!Load(path, &bytes)) return false;
    int changed = 0;
    ForEachTag(bytes, [&](size_t tag) {
        const uint8_t type = bytes[tag] & 0x1F;
        if (type != 8 && type != 9) return;
        const uint32_t time = Be24(&bytes[tag + 4]) | (uint32_t{bytes[tag + 7]} << 24);
        const uint32_t wrapped = time - msBeforeWrap;  // modulo 2^32
        bytes[tag + 4] = static_cast<uint8_t>(wrapped >> 16);
        bytes[tag + 5] = static_cast<uint8_t>(wrapped >> 8);
        bytes[tag + 6] = static_cast<uint8_t>(wrapped);
        bytes[tag + 7] = static_cast<uint8_t>(wrapped >> 24);
        ++changed;
    });
    return changed > 0 && Store(path, bytes);
}
