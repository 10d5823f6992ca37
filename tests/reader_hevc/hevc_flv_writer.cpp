/*
 * Builds H.265-in-FLV test recordings. The ffmpeg tool encodes a test pattern and a tone into MP4,
 * ReadMp4Samples pulls each packet out with libavformat into tags timed in milliseconds, PlaceTags
 * shifts and orders them, and SerializeFlv frames them behind an FLV header and an onMetaData tag.
 * Key frame times are gathered in two steps: ReadMp4Samples stores composition offsets and
 * PlaceTags adds the tag times, so PlaceTags must run after it on the same source. The other
 * helpers write bytes, run ffmpeg for MPEG-4 files and inspect the tags of a finished source.
 */
#include "hevc_flv_writer.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "common/ffmpeg_owners.h"
#include "common/shell_command.h"
#include "common/temp_dir.h"

namespace {

constexpr uint8_t kTagAudio = 8;
constexpr uint8_t kTagVideo = 9;
constexpr uint8_t kTagScript = 18;
constexpr uint8_t kHevcCodecId = 12;
constexpr uint8_t kAacSoundByte = 0xAF;  // AAC; rate, size and channel bits fixed for AAC

// Writes the low nBytes bytes of value, most significant first, and drops any higher bytes. For
// example, 0x0102 with nBytes 3 gives 00 01 02.
void PutBigEndian(std::vector<uint8_t>* out, uint64_t value, int nBytes) {
    for (int i = nBytes - 1; i >= 0; --i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Converts a time in stream units to milliseconds. For example, 512 in a 1/12800 time base is 40
// ms.
int64_t ToMs(int64_t t, AVRational tb) { return av_rescale_q(t, tb, AVRational{1, 1000}); }

// The header bytes, then the payload. The body is sized once and the payload
// copied in, rather than inserted after a two-byte vector: GCC 12 at -O3 sees
// an out-of-bounds copy in that insert's reallocation path that cannot happen.
std::vector<uint8_t> TagBody(std::initializer_list<uint8_t> header, const uint8_t* p, size_t n) {
    std::vector<uint8_t> body(header.size() + n);
    std::copy(header.begin(), header.end(), body.begin());
    if (n > 0) std::memcpy(body.data() + header.size(), p, n);
    return body;
}

// Byte 0 packs the frame type in the high nibble above codec id 12, so a key frame (1) gives 0x1C
// and an inter frame (2) gives 0x2C. Only the low 24 bits of the composition offset are kept, so
// -40 ms is stored as FF FF D8, and PresentationTimes sign-extends it back.
std::vector<uint8_t> VideoBody(uint8_t frameType, uint8_t packetType, int32_t cto, const uint8_t* p, size_t n) {
    const auto time = static_cast<uint32_t>(cto) & 0xFFFFFF;
    return TagBody({static_cast<uint8_t>(frameType << 4 | kHevcCodecId), packetType, static_cast<uint8_t>(time >> 16),
                    static_cast<uint8_t>(time >> 8), static_cast<uint8_t>(time)},
                   p, n);
}

std::vector<uint8_t> AudioBody(uint8_t packetType, const uint8_t* p, size_t n) {
    return TagBody({kAacSoundByte, packetType}, p, n);
}

// nDtsMs is the decode time before the shift to zero. The value INT64_MIN + 1 marks the two
// sequence headers.
struct TimedTag {
    int64_t nDtsMs;
    FlvTag tag;
};

// Reads the MP4 into timed tags; times may be negative until shifted.
bool ReadMp4Samples(const std::string& path, std::vector<TimedTag>* pTags, HevcFlvSource* pSource) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
    test_ffmpeg::FormatContextPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return false;
    const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video < 0 || audio < 0) return false;
    const AVCodecParameters* vpar = format->streams[video]->codecpar;
    const AVCodecParameters* apar = format->streams[audio]->codecpar;
    if (vpar->codec_id != AV_CODEC_ID_HEVC || vpar->extradata_size < 23) return false;
    pSource->nWidth = vpar->width;
    pSource->nHeight = vpar->height;
    pSource->dFrameRate = av_q2d(format->streams[video]->avg_frame_rate);

    test_ffmpeg::PacketPtr packet(av_packet_alloc());
    int64_t firstVideoDts = INT64_MAX;
    int64_t lastVideoDts = 0;
    // The headers get the marker time, so the sort puts them before every sample and PlaceTags
    // gives them time 0.
    pTags->push_back({INT64_MIN + 1, {kTagVideo, 0, VideoBody(1, 0, 0, vpar->extradata, vpar->extradata_size)}});
    pTags->push_back({INT64_MIN + 1, {kTagAudio, 0, AudioBody(0, apar->extradata, apar->extradata_size)}});
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        const AVRational tb = format->streams[packet->stream_index]->time_base;
        const int64_t dts = ToMs(packet->dts, tb);
        if (packet->stream_index == video) {
            const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            const auto cto = static_cast<int32_t>(ToMs(packet->pts, tb) - dts);
            pTags->push_back({dts, {kTagVideo, 0, VideoBody(key ? 1 : 2, 1, cto, packet->data, packet->size)}});
            // Only the offset is known at this point. PlaceTags later adds the key frame's shifted
            // tag time to it, pairing the two in order.
            if (key) pSource->keyFrameTimes.push_back(static_cast<uint32_t>(cto));  // made absolute below
            firstVideoDts = std::min(firstVideoDts, dts);
            lastVideoDts = std::max(lastVideoDts, dts);
            ++pSource->nVideoFrames;
        } else if (packet->stream_index == audio) {
            pTags->push_back({dts, {kTagAudio, 0, AudioBody(1, packet->data, packet->size)}});
        }
        av_packet_unref(packet.get());
    }
    // The end of sequence is timed at the last video dts and pushed after every sample, so the
    // stable sort keeps it after any tag with the same time.
    pTags->push_back({lastVideoDts, {kTagVideo, 0, VideoBody(1, 2, 0, nullptr, 0)}});
    return pSource->nVideoFrames > 0;
}

// Gives every tag a time from 0 and keeps the file in time order (the two
// headers first, the end of sequence last among equals).
void PlaceTags(std::vector<TimedTag>* pTags, HevcFlvSource* pSource) {
    int64_t earliest = INT64_MAX;
    for (const TimedTag& t : *pTags) {
        // The markers are left out of the minimum, so negative decode times are also shifted. For
        // example, dts -80, 0 and 40 become 0, 80 and 120.
        if (t.nDtsMs > INT64_MIN + 1) earliest = std::min(earliest, t.nDtsMs);
    }
    std::stable_sort(pTags->begin(), pTags->end(),
                     [](const TimedTag& a, const TimedTag& b) { return a.nDtsMs < b.nDtsMs; });
    size_t key = 0;
    uint32_t last = 0;
    for (TimedTag& t : *pTags) {
        t.tag.nTime = t.nDtsMs == INT64_MIN + 1 ? 0 : static_cast<uint32_t>(t.nDtsMs - earliest);
        last = std::max(last, t.tag.nTime);
        // Matches only coded-unit key frames, with frame type 1 and packet type 1. This leaves out
        // the sequence header (packet type 0) and the end of sequence (packet type 2). The k-th
        // such tag completes the k-th stored offset.
        const bool keyFrame =
            t.tag.nType == kTagVideo && t.tag.body.size() > 1 && t.tag.body[0] >> 4 == 1 && t.tag.body[1] == 1;
        if (keyFrame && key < pSource->keyFrameTimes.size()) pSource->keyFrameTimes[key++] += t.tag.nTime;
        pSource->tags.push_back(std::move(t.tag));
    }
    // The duration is the largest tag time, not the last picture's end.
    pSource->nDurationMs = last;
}

void PutAmfString(std::vector<uint8_t>* out, const std::string& text) {
    PutBigEndian(out, text.size(), 2);
    out->insert(out->end(), text.begin(), text.end());
}

void PutAmfNumber(std::vector<uint8_t>* out, const std::string& name, double value) {
    PutAmfString(out, name);
    out->push_back(0);  // number
    uint64_t bits = 0;
    // An AMF number is the double's IEEE 754 bits written big-endian.
    std::memcpy(&bits, &value, sizeof bits);
    PutBigEndian(out, bits, 8);
}

std::vector<uint8_t> MetadataBody(const HevcFlvSource& source, double dVideoCodecId) {
    std::vector<uint8_t> body{2};  // string
    PutAmfString(&body, "onMetaData");
    body.push_back(8);  // ECMA array
    // The ECMA array count of 6 must match the six properties written below.
    PutBigEndian(&body, 6, 4);
    // onMetaData gives the duration in seconds, so 3000 ms becomes 3.0.
    PutAmfNumber(&body, "duration", source.nDurationMs / 1000.0);
    PutAmfNumber(&body, "width", source.nWidth);
    PutAmfNumber(&body, "height", source.nHeight);
    PutAmfNumber(&body, "framerate", source.dFrameRate);
    PutAmfNumber(&body, "videocodecid", dVideoCodecId);
    PutAmfNumber(&body, "audiocodecid", 10);
    // Empty name followed by the object-end marker 9 closes the array.
    PutBigEndian(&body, 9, 3);  // object end
    return body;
}

// Writes the 11-byte tag header: type, 3-byte body size, the low 24 time bits, then the top 8 bits
// as the extension, then a 3-byte stream id of 0. The body follows, then the previous-tag size, so
// a 100-byte body ends with 111.
void PutTag(std::vector<uint8_t>* out, const FlvTag& tag) {
    out->push_back(tag.nType);
    PutBigEndian(out, tag.body.size(), 3);
    PutBigEndian(out, tag.nTime & 0xFFFFFF, 3);
    out->push_back(static_cast<uint8_t>(tag.nTime >> 24));
    PutBigEndian(out, 0, 3);
    out->insert(out->end(), tag.body.begin(), tag.body.end());
    PutBigEndian(out, 11 + tag.body.size(), 4);
}

}  // namespace

bool RunFfmpeg(const std::string& arguments) {
    // -nostdin keeps the tool from waiting on input. -y overwrites files left from earlier runs in
    // the same folder.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
    return RunShellCommand(command) == 0;
}

bool EncodeHevcSource(const std::string& scratchFolder, int nSeconds, HevcFlvSource* pSource, int nWidth, int nHeight,
                      int nKeyInterval) {
    const std::string mp4 = scratchFolder + "hevc_source.mp4";
    const std::string seconds = std::to_string(nSeconds);
    const std::string size = std::to_string(nWidth) + "x" + std::to_string(nHeight);
    const bool encoded =
        RunFfmpeg("-f lavfi -i testsrc=size=" + size + ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 -t " +
                  seconds + " -c:v libx265 -preset ultrafast -x265-params keyint=" + std::to_string(nKeyInterval) +
                  ":min-keyint=" + std::to_string(nKeyInterval) +
                  ":scenecut=0:bframes=2:b-adapt=0:"
                  "open-gop=0:pools=none:frame-threads=1:info=0:log-level=none"
                  " -c:a aac -ar 8000 -ac 1 -fflags +bitexact -flags +bitexact -f mp4 '" +
                  mp4 + "'");
    if (!encoded) return false;
    std::vector<TimedTag> tags;
    *pSource = HevcFlvSource{};
    if (!ReadMp4Samples(mp4, &tags, pSource)) return false;
    PlaceTags(&tags, pSource);
    return true;
}

std::vector<uint8_t> SerializeFlv(const HevcFlvSource& source, double dVideoCodecId) {
    // Writes the FLV signature, version 1 and flags 0x05 (audio and video present), then the
    // header size 9 and a first previous-tag size of 0.
    std::vector<uint8_t> out{'F', 'L', 'V', 1, 0x05};
    PutBigEndian(&out, 9, 4);
    PutBigEndian(&out, 0, 4);
    PutTag(&out, FlvTag{kTagScript, 0, MetadataBody(source, dVideoCodecId)});
    for (const FlvTag& tag : source.tags) PutTag(&out, tag);
    return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return false;
    // An empty vector counts as written once the file has opened. The unique_ptr closes the file
    // on every return path.
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

bool MakeMpeg4Flv(const std::string& path, int nSeconds) {
    return RunFfmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 -t " +
                     std::to_string(nSeconds) +
                     " -c:v mpeg4 -flags:v -global_header -g 25 -bf 0 -c:a aac -ar 8000 -ac 1"
                     " -fflags +bitexact -flags:a +bitexact -strict -1 -f flv '" +
                     path + "'");
}

std::vector<size_t> VideoTagIndexes(const HevcFlvSource& source) {
    std::vector<size_t> indexes;
    for (size_t i = 0; i < source.tags.size(); ++i) {
        if (source.tags[i].nType == kTagVideo) indexes.push_back(i);
    }
    return indexes;
}

// The statics are built on the first call, so encoding runs once. The EXPECT is checked on every
// call, so each test that uses a failed source fails too.
const HevcFlvSource& SharedHevcSource() {
    static TempDir s_folder;
    static HevcFlvSource s_source;
    static const bool s_bEncoded = EncodeHevcSource(s_folder.path(), 3, &s_source);
    EXPECT_TRUE(s_bEncoded) << "ffmpeg could not encode the H.265 source";
    return s_source;
}

std::vector<uint32_t> PresentationTimes(const HevcFlvSource& source) {
    std::vector<uint32_t> times;
    for (const FlvTag& tag : source.tags) {
        // Only coded-unit tags that include the 3-byte offset are read. Sequence headers,
        // end-of-sequence tags and audio tags are skipped.
        if (tag.nType != kTagVideo || tag.body.size() < 5 || tag.body[1] != 1) continue;
        const uint32_t offset = static_cast<uint32_t>(tag.body[2]) << 16 | tag.body[3] << 8 | tag.body[4];
        // Sign-extends the 24-bit offset. For example, 0xFFFFD8 gives -40 and 0x000028 gives 40.
        const int32_t signedOffset = static_cast<int32_t>((offset ^ 0x800000u) - 0x800000u);
        times.push_back(static_cast<uint32_t>(static_cast<int64_t>(tag.nTime) + signedOffset));
    }
    return times;
}
