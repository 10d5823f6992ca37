#include "reader/container_probe.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The containers that may hold a recording's video. Containers of audio
// alone (MP3, AAC, WAV) are not among them: nothing in them can be played,
// and the probe of each is the slowest of all on bytes that are no container.
constexpr std::array<const char*, 10> kContainers = {"flv",  "live_flv", "matroska", "mpegts", "mov",
                                                     "h264", "hevc",     "m4v",      "mjpeg",  "mpegvideo"};
// The FLV demuxers head the list.
static_assert(std::string_view(kContainers[0]) == "flv" && std::string_view(kContainers[1]) == "live_flv");

const std::array<const AVInputFormat*, kContainers.size()>& ContainerFormats() {
    static const auto s_formats = [] {
        std::array<const AVInputFormat*, kContainers.size()> formats{};
        for (size_t i = 0; i < kContainers.size(); ++i) formats[i] = av_find_input_format(kContainers[i]);
        return formats;
    }();
    return s_formats;
}

// The raw video demuxers, whose probes score nothing but start codes.
constexpr std::array<const char*, 4> kStartCodeContainers = {"h264", "hevc", "m4v", "mpegvideo"};

bool IsNamed(const AVInputFormat* pFormat, const char* szName) { return std::strcmp(pFormat->name, szName) == 0; }

// The MJPEG probe names a stream (scores above 25) only when this header
// starts within its first 100 bytes.
constexpr std::string_view kJpegContentType = "\r\nContent-Type: image/jpeg\r\n";
constexpr size_t kJpegContentTypeReach = 100 + kJpegContentType.size();

bool HoldsJpegContentType(const uint8_t* pBytes, size_t nBytes) {
    const std::string_view head(reinterpret_cast<const char*>(pBytes), std::min(nBytes, kJpegContentTypeReach));
    return head.find(kJpegContentType) != std::string_view::npos;
}

// The MPEG-TS probe names a stream only when at least 10 packets of 204
// bytes fit in the bytes, and one of its packet sizes holds at least 7 sync
// bytes (0x47) at the same offset modulo the size: its score for a packet
// size is at most that count.
constexpr size_t kTsMinProbeBytes = size_t{10} * 204;
constexpr int kTsMinSyncBytes = 7;

bool HoldsTsSyncBytes(const uint8_t* pBytes, size_t nBytes) {
    if (nBytes < kTsMinProbeBytes) return false;
    std::vector<size_t> syncs;
    for (size_t nAt = 0; nAt < nBytes;) {
        const void* pFound = std::memchr(pBytes + nAt, 0x47, nBytes - nAt);
        if (pFound == nullptr) break;
        nAt = static_cast<size_t>(static_cast<const uint8_t*>(pFound) - pBytes);
        syncs.push_back(nAt++);
    }
    if (syncs.size() < static_cast<size_t>(kTsMinSyncBytes)) return false;
    for (const size_t nPacket : {size_t{188}, size_t{192}, size_t{204}}) {
        std::array<int, 204> counts{};
        for (const size_t nAt : syncs) {
            if (++counts[nAt % nPacket] >= kTsMinSyncBytes) return true;
        }
    }
    return false;
}

// A demuxer's score as FFmpeg's probe gives it for a buffer without an ID3
// tag: what its probe says, and at least 1 for a file named with one of its
// extensions; the extension alone for a demuxer without a probe.
int ScoreOf(const AVInputFormat* pFormat, const AVProbeData& probe) {
    const bool bExtension = pFormat->extensions != nullptr && av_match_ext(probe.filename, pFormat->extensions) != 0;
    if (pFormat->read_probe == nullptr) return bExtension ? AVPROBE_SCORE_EXTENSION : 0;
    const int nScore = pFormat->read_probe(&probe);
    return bExtension ? std::max(nScore, 1) : nScore;
}

// The best scored container above nFloor; none on a tie for the best. A
// demuxer that cannot name the bytes is not asked: no score at or below 25
// can change what is named.
ProbedContainer BestContainer(const AVProbeData& probe, int nFloor) {
    ProbedContainer best{nullptr, nFloor};
    for (const AVInputFormat* pFormat : ContainerFormats()) {
        if (pFormat == nullptr || !MayNameContainer(pFormat, probe.buf, static_cast<size_t>(probe.buf_size))) continue;
        const int nScore = ScoreOf(pFormat, probe);
        if (nScore > best.nScore) {
            best = ProbedContainer{pFormat, nScore};
        } else if (nScore == best.nScore) {
            best.pFormat = nullptr;
        }
    }
    return best.pFormat != nullptr ? best : ProbedContainer{};
}

// The first nBytes of the head as a probe sees them: followed by zeros, as
// FFmpeg's probe hands a buffer that holds no more than it has read.
AVProbeData FirstBytes(const uint8_t* pHead, size_t nBytes, const char* szPath, std::vector<uint8_t>* pStorage) {
    pStorage->assign(nBytes + AVPROBE_PADDING_SIZE, 0);
    std::copy(pHead, pHead + nBytes, pStorage->begin());
    return AVProbeData{szPath, pStorage->data(), static_cast<int>(nBytes), nullptr};
}

}  // namespace

bool HoldsStartCode(const uint8_t* pBytes, size_t nBytes) {
    if (nBytes < 3) return false;
    const uint8_t* const pLast = pBytes + nBytes - 2;  // a start code begins before it
    for (const uint8_t* p = pBytes; p < pLast;) {
        p = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(pLast - p)));
        if (p == nullptr) return false;
        if (p[1] == 0 && p[2] == 1) return true;
        ++p;
    }
    return false;
}

bool MayNameContainer(const AVInputFormat* pFormat, const uint8_t* pBytes, size_t nBytes) {
    for (const char* szName : kStartCodeContainers) {
        if (IsNamed(pFormat, szName)) return HoldsStartCode(pBytes, nBytes);
    }
    if (IsNamed(pFormat, "mjpeg")) return HoldsJpegContentType(pBytes, nBytes);
    if (IsNamed(pFormat, "mpegts")) return HoldsTsSyncBytes(pBytes, nBytes);
    return true;
}

std::vector<std::string> RecordingContainerNames() { return {kContainers.begin(), kContainers.end()}; }

const AVInputFormat* SureFlvContainer(const uint8_t* pHead, size_t nHead, const char* szPath) {
    std::vector<uint8_t> storage;
    const AVProbeData probe = FirstBytes(pHead, std::min(nHead, kFirstContainerProbeBytes), szPath, &storage);
    for (const AVInputFormat* pFormat : {ContainerFormats()[0], ContainerFormats()[1]}) {
        if (pFormat != nullptr && pFormat->read_probe != nullptr && pFormat->read_probe(&probe) >= AVPROBE_SCORE_MAX) {
            return pFormat;
        }
    }
    return nullptr;
}

ProbedContainer ProbeContainer(const uint8_t* pHead, size_t nHead, const char* szPath) {
    nHead = std::min(nHead, kContainerProbeBytes);
    // Like FFmpeg's probe: the first 2 KB name a container only above the
    // score at which it would read further; all the bytes then name the best.
    // Either way only a container named above that score is opened.
    std::vector<uint8_t> storage;
    ProbedContainer found;
    for (const size_t nBytes : {kFirstContainerProbeBytes, kContainerProbeBytes}) {
        const AVProbeData probe = FirstBytes(pHead, std::min(nHead, nBytes), szPath, &storage);
        found = BestContainer(probe, nBytes < nHead ? AVPROBE_SCORE_RETRY : 0);
        if (found.pFormat != nullptr || nBytes >= nHead) break;
    }
    return found.nScore > AVPROBE_SCORE_RETRY ? found : ProbedContainer{};
}
