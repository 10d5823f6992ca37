/*
 * Builds enhanced-FLV test sources in two ways: by rewriting the codec-12 HEVC tags of an existing
 * HevcFlvSource, or by encoding a short clip with the ffmpeg tool and turning its packets into
 * enhanced tags. ToEnhancedHevc maps each legacy video tag to a sequence start, sequence end or
 * coded-frames tag, and its EnhancedFlvForm flags can add a metadata tag, drop zero offsets, move
 * end tags to time zero or wrap tags as multitrack. ReplaceVideoFourCc and ToEnhancedAac rewrite
 * tags in place. EncodeEnhancedSource writes a Matroska file, reads it back through ReadPackets,
 * orders the tags by decode time with the sequence starts first, and makes every time relative to
 * the earliest packet.
 */
#include "enhanced_flv_writer.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "common/ffmpeg_owners.h"

namespace {

constexpr uint8_t kTagAudio = 8;
constexpr uint8_t kTagVideo = 9;
constexpr uint8_t kSoundFormatEx = 9;
constexpr uint8_t kExHeader = 0x80;
constexpr uint8_t kSequenceStart = 0;
constexpr uint8_t kCodedFrames = 1;
constexpr uint8_t kSequenceEnd = 2;
constexpr uint8_t kCodedFramesX = 3;
constexpr uint8_t kMetadata = 4;
constexpr size_t kCodec12Header = 5;  // frame type and codec, packet type, offset

// First byte: the enhanced bit, the frame type shifted left by four and the packet type in the low
// bits, so frame type 1 with packet type 0 gives 0x90. Then four FourCC characters, then rest
// unchanged. fourCc must point to at least four chars; no terminator is read.
std::vector<uint8_t> ExBody(uint8_t frameType, uint8_t packetType, const std::vector<uint8_t>& rest,
                            const char* fourCc = "hvc1") {
    std::vector<uint8_t> body{static_cast<uint8_t>(kExHeader | frameType << 4 | packetType)};
    body.insert(body.end(), fourCc, fourCc + 4);
    body.insert(body.end(), rest.begin(), rest.end());
    return body;
}

// An AMF string "colorInfo" and an object with one number, as OBS writes.
std::vector<uint8_t> ColourInfo() {
    std::vector<uint8_t> amf{2, 0, 9};
    for (char c : std::string("colorInfo")) amf.push_back(static_cast<uint8_t>(c));
    amf.insert(amf.end(), {3, 0, 15});
    for (char c : std::string("colorPrimaries")) amf.push_back(static_cast<uint8_t>(c));
    amf.insert(amf.end(), {0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 9});
    return amf;
}

// [first byte][FourCC][rest] as a multitrack tag of two tracks, each with
// its id and size: the rest in track 0, three other bytes in track 1.
std::vector<uint8_t> AsMultitrack(const std::vector<uint8_t>& body, uint8_t multitrackPacketType) {
    // size counts everything after the first byte and the FourCC, which becomes track 0; a 12-byte
    // body gives 7, written as 00 00 07 after track id 0. The body must hold at least 5 bytes.
    const auto size = static_cast<uint32_t>(body.size() - 5);
    // The first byte keeps its top four bits and takes the multitrack packet type in its low bits
    // (callers pass 6 for video, 5 for audio); the second byte carries the original packet type in
    // its low bits.
    std::vector<uint8_t> out{static_cast<uint8_t>((body[0] & 0xF0) | multitrackPacketType),
                             static_cast<uint8_t>(1 << 4 | (body[0] & 0x0F))};
    out.insert(out.end(), body.begin() + 1, body.begin() + 5);
    out.insert(out.end(),
               {0, static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
    out.insert(out.end(), body.begin() + 5, body.end());
    // Track 1: id 1, a 24-bit size of 3, and three 0xEE bytes unlike anything in track 0.
    out.insert(out.end(), {1, 0, 0, 3, 0xEE, 0xEE, 0xEE});
    return out;
}

}  // namespace

HevcFlvSource ToEnhancedHevc(const HevcFlvSource& source, const EnhancedFlvForm& form) {
    HevcFlvSource out = source;
    out.tags.clear();
    for (const FlvTag& tag : source.tags) {
        // Audio, script tags and video bodies too short for the 5-byte codec-12 header pass
        // through unchanged.
        if (tag.nType != kTagVideo || tag.body.size() < kCodec12Header) {
            out.tags.push_back(tag);
            continue;
        }
        // The frame type is the high nibble of byte 0; the codec id in its low nibble is dropped.
        const uint8_t frameType = tag.body[0] >> 4;
        const uint8_t packetType = tag.body[1];
        const std::vector<uint8_t> offset(tag.body.begin() + 2, tag.body.begin() + kCodec12Header);
        const std::vector<uint8_t> payload(tag.body.begin() + kCodec12Header, tag.body.end());
        FlvTag ex{kTagVideo, tag.nTime, {}};
        // For a sequence start the payload is the configuration record; the optional metadata tag
        // follows it at the same time, with frame type 1.
        if (packetType == kSequenceStart) {
            ex.body = ExBody(frameType, kSequenceStart, payload);
            out.tags.push_back(ex);
            if (form.bMetadata) out.tags.push_back(FlvTag{kTagVideo, tag.nTime, ExBody(1, kMetadata, ColourInfo())});
            continue;
        }
        // A sequence end carries no payload; bEndAtTimeZero puts it at time 0 whatever the source
        // tag's time was.
        if (packetType == kSequenceEnd) {
            out.tags.push_back(
                FlvTag{kTagVideo, form.bEndAtTimeZero ? 0 : tag.nTime, ExBody(frameType, kSequenceEnd, {})});
            continue;
        }
        // Every other packet type is treated as coded frames. Only a zero offset may use
        // CodedFramesX, which has no offset field; any other offset keeps its three bytes as
        // stored.
        const bool noOffset = offset[0] == 0 && offset[1] == 0 && offset[2] == 0;
        if (form.bCodedFramesX && noOffset) {
            ex.body = ExBody(frameType, kCodedFramesX, payload);
        } else {
            std::vector<uint8_t> rest = offset;
            rest.insert(rest.end(), payload.begin(), payload.end());
            ex.body = ExBody(frameType, kCodedFrames, rest);
        }
        out.tags.push_back(ex);
    }
    // Wrapping runs after conversion, so every tag with the enhanced bit and room for a FourCC is
    // wrapped, including sequence starts, metadata and ends.
    if (form.bMultitrack) {
        for (FlvTag& tag : out.tags) {
            if (tag.nType == kTagVideo && tag.body.size() >= 5 && (tag.body[0] & kExHeader) != 0) {
                tag.body = AsMultitrack(tag.body, 6);
            }
        }
    }
    return out;
}

// Overwrites bytes 1 to 4, where ExBody puts the FourCC, in every video tag with the enhanced bit
// set.
void ReplaceVideoFourCc(HevcFlvSource* pSource, const char fourCc[4]) {
    for (FlvTag& tag : pSource->tags) {
        if (tag.nType == kTagVideo && tag.body.size() >= 5 && (tag.body[0] & kExHeader) != 0) {
            std::memcpy(tag.body.data() + 1, fourCc, 4);
        }
    }
}

namespace {

// The first byte is 9 shifted left by four, ORed with the packet type: 0x90 for a sequence start,
// 0x91 for frames. Data is appended only when n is above zero, so absent extradata adds nothing.
std::vector<uint8_t> ExAudioBody(uint8_t packetType, const char* fourCc, const uint8_t* p, size_t n) {
    std::vector<uint8_t> body{static_cast<uint8_t>(kSoundFormatEx << 4 | packetType)};
    body.insert(body.end(), fourCc, fourCc + 4);
    if (n > 0) body.insert(body.end(), p, p + n);
    return body;
}

// nDts is in milliseconds; INT64_MIN marks the sequence starts so that the sort keeps them first.
struct Timed {
    int64_t nDts;
    FlvTag tag;
};

int64_t ToMs(int64_t t, AVRational tb) { return av_rescale_q(t, tb, AVRational{1, 1000}); }

// Returns an empty vector when n is zero or negative, so the pointer is not read.
std::vector<uint8_t> Bytes(const uint8_t* p, int n) {
    return n > 0 ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

// Every packet of the file as a timed enhanced tag, the sequence starts first.
bool ReadPackets(const std::string& path, const EnhancedCodecs& codecs, std::vector<Timed>* pTags,
                 HevcFlvSource* pSource) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
    test_ffmpeg::FormatContextPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return false;
    const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // The file must have both a video and an audio stream.
    if (video < 0 || audio < 0) return false;
    const AVCodecParameters* vpar = format->streams[video]->codecpar;
    const AVCodecParameters* apar = format->streams[audio]->codecpar;
    pSource->nWidth = vpar->width;
    pSource->nHeight = vpar->height;
    pSource->dFrameRate = av_q2d(format->streams[video]->avg_frame_rate);
    // Sequence starts get dts INT64_MIN: video with frame type 1 and the stream's extradata as its
    // record, audio with packet type 0 and its extradata.
    pTags->push_back({INT64_MIN,
                      {kTagVideo, 0,
                       ExBody(1, kSequenceStart, Bytes(vpar->extradata, vpar->extradata_size), codecs.szVideoFourCc)}});
    pTags->push_back(
        {INT64_MIN, {kTagAudio, 0, ExAudioBody(0, codecs.szAudioFourCc, apar->extradata, apar->extradata_size)}});
    test_ffmpeg::PacketPtr packet(av_packet_alloc());
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        const AVRational tb = format->streams[packet->stream_index]->time_base;
        // Decode time in milliseconds, taken from pts when the packet has no dts.
        const int64_t dts = ToMs(packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts, tb);
        const std::vector<uint8_t> payload = Bytes(packet->data, packet->size);
        if (packet->stream_index == video) {
            const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            // Composition offset pts minus dts in ms, cut to 24 bits; pts 120 with dts 40 gives
            // 80. A zero offset uses CodedFramesX, which has no offset field.
            const auto cto = static_cast<uint32_t>(ToMs(packet->pts, tb) - dts) & 0xFFFFFF;
            std::vector<uint8_t> body;
            if (cto == 0) {
                body = ExBody(key ? 1 : 2, kCodedFramesX, payload, codecs.szVideoFourCc);
            } else {
                std::vector<uint8_t> rest{static_cast<uint8_t>(cto >> 16), static_cast<uint8_t>(cto >> 8),
                                          static_cast<uint8_t>(cto)};
                rest.insert(rest.end(), payload.begin(), payload.end());
                body = ExBody(key ? 1 : 2, kCodedFrames, rest, codecs.szVideoFourCc);
            }
            // Tag time 0 is a placeholder; EncodeEnhancedSource sets the real time from nDts.
            pTags->push_back({dts, {kTagVideo, 0, body}});
            // Key times here are absolute pts in ms; EncodeEnhancedSource later subtracts the
            // earliest dts from them.
            if (key) pSource->keyFrameTimes.push_back(static_cast<uint32_t>(ToMs(packet->pts, tb)));
            ++pSource->nVideoFrames;
        } else if (packet->stream_index == audio) {
            pTags->push_back({dts, {kTagAudio, 0, ExAudioBody(1, codecs.szAudioFourCc, packet->data, packet->size)}});
        }
        // Each packet is unreferenced before the next read reuses it.
        av_packet_unref(packet.get());
    }
    // Fails when no video packet was read, even though the file opened.
    return pSource->nVideoFrames > 0;
}

}  // namespace

void ToEnhancedAac(HevcFlvSource* pSource, bool bMultitrack) {
    for (FlvTag& tag : pSource->tags) {
        if (tag.nType != kTagAudio || tag.body.size() < 2) continue;
        // Byte 1 of each legacy audio tag becomes the enhanced packet type, and the bytes from 2
        // on become the payload under FourCC "mp4a"; the original first byte is dropped. Tags
        // under two bytes are skipped.
        tag.body = ExAudioBody(tag.body[1], "mp4a", tag.body.data() + 2, tag.body.size() - 2);
        if (bMultitrack) tag.body = AsMultitrack(tag.body, 5);
    }
}

bool EncodeEnhancedSource(const std::string& scratchFolder, const EnhancedCodecs& codecs, HevcFlvSource* pSource) {
    // scratchFolder is joined with no separator, so it must already end in one.
    const std::string mkv = scratchFolder + "enhanced_source.mkv";
    // Two seconds of a 160x120 test pattern at 25 fps and a 440 Hz sine at 48 kHz; -g 25 sets the
    // key-frame interval, and the bitexact flags keep encoder-specific values out of the output.
    const bool encoded =
        RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 " +
                  std::string(codecs.szVideoArgs) + " -g 25 " + codecs.szAudioArgs +
                  " -fflags +bitexact -flags +bitexact -f matroska '" + mkv + "'");
    if (!encoded) return false;
    *pSource = HevcFlvSource{};
    // The source is reset first, so tags, key times and counts from an earlier use do not carry
    // over.
    std::vector<Timed> tags;
    if (!ReadPackets(mkv, codecs, &tags, pSource)) return false;
    // stable_sort keeps tags with equal dts in read order, including the two sequence starts.
    std::stable_sort(tags.begin(), tags.end(), [](const Timed& a, const Timed& b) { return a.nDts < b.nDts; });
    // earliest skips the INT64_MIN markers; a successful ReadPackets means at least one video
    // packet was read, so earliest is set.
    int64_t earliest = INT64_MAX;
    for (const Timed& t : tags) {
        if (t.nDts != INT64_MIN) earliest = std::min(earliest, t.nDts);
    }
    uint32_t last = 0;
    for (Timed& t : tags) {
        // With earliest dts 40, a packet at dts 120 gets time 80, and the sequence starts get 0;
        // last ends as the largest time and becomes the duration.
        t.tag.nTime = t.nDts == INT64_MIN ? 0 : static_cast<uint32_t>(t.nDts - earliest);
        last = std::max(last, t.tag.nTime);
        pSource->tags.push_back(std::move(t.tag));
    }
    for (uint32_t& key : pSource->keyFrameTimes) key = static_cast<uint32_t>(key - earliest);
    pSource->nDurationMs = last;
    // The closing sequence end is appended after sorting, at time 0.
    pSource->tags.push_back(FlvTag{kTagVideo, 0, ExBody(1, kSequenceEnd, {}, codecs.szVideoFourCc)});
    return true;
}
