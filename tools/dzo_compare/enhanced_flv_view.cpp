/*
 * Builds a reference for enhanced FLV video straight from the file's tags, and asks libavcodec
 * what its own bit-stream filter and decoder make of them. ReadEnhancedFlvVideo walks the tags
 * once and hands each video and audio tag to NoteVideoTag or NoteAudioTag, which fill an
 * EnhancedFlvVideo. UseEnhancedFlvVideo then overwrites the video and timing fields of an
 * FfmpegView with it. EnhancedFlvAnnexB and EnhancedFlvPictureCount feed the stored frames, in
 * file order, through a filter or decoder opened by OpenDecoderOrFilter with the sequence start's
 * record as extradata.
 */
#include "dzo_compare/enhanced_flv_view.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
}

namespace {

struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
struct FrameFreer {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
struct CodecFreer {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
struct BsfFreer {
    void operator()(AVBSFContext* p) const { av_bsf_free(&p); }
};
using BsfPtr = std::unique_ptr<AVBSFContext, BsfFreer>;

// Reads n bytes (at most 4) as one big-endian number; the caller keeps at + n within bytes.
uint32_t BigEndian(const std::vector<uint8_t>& bytes, size_t at, size_t n) {
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) value = value << 8 | bytes[at + i];
    return value;
}

// Maps the tag's FourCC to the codec name that avcodec_descriptor_get_by_name accepts; an empty
// answer makes the tag ignored.
std::string CodecOf(const uint8_t* fourCc) {
    const std::string name(reinterpret_cast<const char*>(fourCc), 4);
    if (name == "hvc1") return "hevc";
    if (name == "avc1") return "h264";
    if (name == "av01") return "av1";
    if (name == "vp09") return "vp9";
    return "";
}

// One video tag with the extended header: its sequence start or coded frame.
void NoteVideoTag(const std::vector<uint8_t>& file, size_t body, size_t size, int64_t timeMs,
                  EnhancedFlvVideo* pVideo) {
    const uint8_t first = file[body];
    const int packetType = first & 0x0F;
    // The top bit marks the extended header, and five bytes (flags plus FourCC) are the least a
    // usable tag holds. Tags of frame type 5 are skipped.
    if ((first & 0x80) == 0 || size < 5 || ((first >> 4) & 7) == 5) return;
    const std::string codec = CodecOf(&file[body + 1]);
    // Once a codec is chosen, tags of any other FourCC are dropped, so a file is held to its first
    // video codec.
    if (codec.empty() || (!pVideo->codec.empty() && codec != pVideo->codec)) return;
    size_t payload = body + 5;
    int32_t offset = 0;
    if (packetType == 1) {
        if (size < 8) return;
        // Sign-extends the 24-bit composition offset: bytes FF FF F6 give 0xFFFFF6 ^ 0x800000 =
        // 0x7FFFF6, and subtracting 0x800000 wraps to -10 ms.
        offset = static_cast<int32_t>((BigEndian(file, payload, 3) ^ 0x800000u) - 0x800000u);
        payload += 3;
    }
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(payload);
    const auto end = file.begin() + static_cast<std::ptrdiff_t>(body + size);
    // Only the first sequence start is kept. Coded frames before it are dropped, since they could
    // not be decoded without its record.
    if (packetType == 0 && pVideo->codec.empty()) {
        pVideo->codec = codec;
        pVideo->config.assign(begin, end);
    } else if ((packetType == 1 || packetType == 3) && !pVideo->codec.empty()) {
        pVideo->frames.emplace_back(begin, end);
        // Presentation time is tag time plus offset, in microseconds, and frame type 1 sets the
        // key flag. The size excludes the flags, FourCC and offset bytes.
        pVideo->packets.push_back({(timeMs + offset) * 1000, ((first >> 4) & 7) == 1, static_cast<int>(end - begin)});
        pVideo->decodeTimes.push_back(timeMs * 1000);
    }
}

// An audio tag that carries a frame: any but the sequence header of AAC, and
// of sound format 9 the coded frames only.
void NoteAudioTag(const std::vector<uint8_t>& file, size_t body, size_t size, int64_t timeMs,
                  EnhancedFlvVideo* pVideo) {
    const uint8_t first = file[body];
    const int format = first >> 4;
    if (format == 9 && (first & 0x0F) != 1) return;
    if (format == 10 && (size < 2 || file[body + 1] == 0)) return;
    // Set only when no video frame and no audio frame has been noted yet, so it records whether
    // the very first frame is audio.
    if (pVideo->packets.empty() && pVideo->audioTimes.empty()) pVideo->bAudioFirst = true;
    pVideo->audioTimes.push_back(timeMs * 1000);
}

// Fills codec type and id for either a decoder or a bit-stream filter. VP9 and a missing record
// get no extradata.
bool OpenDecoderOrFilter(const EnhancedFlvVideo& video, AVCodecParameters* pPar) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(video.codec.c_str());
    if (descriptor == nullptr) return false;
    pPar->codec_type = AVMEDIA_TYPE_VIDEO;
    pPar->codec_id = descriptor->id;
    if (video.codec == "vp9" || video.config.empty()) return true;
    // av_mallocz zeroes the padding that libavcodec reads past the end of extradata. The buffer
    // then belongs to pPar and is freed with it.
    pPar->extradata = static_cast<uint8_t*>(av_mallocz(video.config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (pPar->extradata == nullptr) return false;
    std::memcpy(pPar->extradata, video.config.data(), video.config.size());
    pPar->extradata_size = static_cast<int>(video.config.size());
    return true;
}

// av_new_packet also gives the packet its padding; an empty frame yields a zero-size packet.
bool FillPacket(AVPacket* packet, const std::vector<uint8_t>& frame) {
    if (av_new_packet(packet, static_cast<int>(frame.size())) < 0) return false;
    if (!frame.empty()) std::memcpy(packet->data, frame.data(), frame.size());
    return true;
}

}  // namespace

bool ReadEnhancedFlvVideo(const std::string& path, EnhancedFlvVideo* pVideo) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *pVideo = EnhancedFlvVideo{};
    if (file.size() < 13 || file[0] != 'F' || file[1] != 'L' || file[2] != 'V') return false;
    // Tags start after the header length read from bytes 5 to 8, plus the 4-byte size of the
    // non-existent tag before the first. Each tag is an 11-byte header, its data and a 4-byte back
    // pointer.
    for (size_t tag = BigEndian(file, 5, 4) + 4; tag + 11 < file.size();) {
        const size_t size = BigEndian(file, tag + 1, 3);
        // A tag whose data runs past the end of the file ends the walk; the tags before it are
        // kept.
        if (tag + 11 + size > file.size()) break;
        // The 24-bit time plus the extension byte as bits 24 to 31: bytes 00 01 F4 with extension
        // 00 give 500 ms.
        const int64_t timeMs = static_cast<int64_t>(BigEndian(file, tag + 4, 3) | uint32_t{file[tag + 7]} << 24);
        if ((file[tag] & 0x1F) == 9 && size > 0) NoteVideoTag(file, tag + 11, size, timeMs, pVideo);
        if ((file[tag] & 0x1F) == 8 && size > 0) NoteAudioTag(file, tag + 11, size, timeMs, pVideo);
        tag += 11 + size + 4;
    }
    return !pVideo->codec.empty();
}

void UseEnhancedFlvVideo(const EnhancedFlvVideo& video, FfmpegView* pView) {
    pView->bHasVideo = true;
    pView->videoCodec = video.codec;
    pView->video = video.packets;
    const auto earlier = [](const FfmpegPacket& a, const FfmpegPacket& b) { return a.nTime < b.nTime; };
    // File order that is not presentation order means reordered frames, the same thing
    // ReadFfmpegView detects as PTS differing from DTS.
    pView->bReordered = !std::is_sorted(pView->video.begin(), pView->video.end(), earlier);
    std::stable_sort(pView->video.begin(), pView->video.end(), earlier);
    std::vector<int64_t> presentation = video.audioTimes;
    std::vector<int64_t> decode = video.audioTimes;
    for (const FfmpegPacket& p : video.packets) presentation.push_back(p.nTime);
    decode.insert(decode.end(), video.decodeTimes.begin(), video.decodeTimes.end());
    pView->bHasPackets = !presentation.empty();
    if (!pView->bHasPackets) return;
    pView->bAudioFirst = video.bAudioFirst;
    pView->nFirstPts = *std::min_element(presentation.begin(), presentation.end());
    pView->nLastPts = *std::max_element(presentation.begin(), presentation.end());
    // The tags give no durations, so the latest end is the latest presentation time.
    pView->nLastEnd = pView->nLastPts;
    pView->nFirstDts = *std::min_element(decode.begin(), decode.end());
    pView->nLastDts = *std::max_element(decode.begin(), decode.end());
}

bool EnhancedFlvAnnexB(const EnhancedFlvVideo& video, std::string* bytes, std::string* error) {
    const AVBitStreamFilter* filter =
        av_bsf_get_by_name(video.codec == "hevc" ? "hevc_mp4toannexb" : "h264_mp4toannexb");
    AVBSFContext* raw = nullptr;
    // The filter name is looked up before the codec is checked, so any codec other than hevc and
    // h264 fails here too.
    if ((video.codec != "hevc" && video.codec != "h264") || filter == nullptr || av_bsf_alloc(filter, &raw) < 0) {
        *error = "no Annex B filter for " + video.codec;
        return false;
    }
    BsfPtr bsf(raw);
    PacketPtr packet(av_packet_alloc());
    if (!packet || !OpenDecoderOrFilter(video, bsf->par_in) || av_bsf_init(bsf.get()) < 0) {
        *error = "the Annex B filter does not open with the sequence start's record";
        return false;
    }
    for (const std::vector<uint8_t>& frame : video.frames) {
        // A frame that cannot be copied or sent is skipped, and its bytes are missing from the
        // output rather than ending the run.
        if (!FillPacket(packet.get(), frame) || av_bsf_send_packet(bsf.get(), packet.get()) < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        // The same packet is reused to receive every output packet the filter has ready after each
        // input.
        while (av_bsf_receive_packet(bsf.get(), packet.get()) == 0) {
            bytes->append(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
            av_packet_unref(packet.get());
        }
    }
    return true;
}

long long EnhancedFlvPictureCount(const EnhancedFlvVideo& video) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(video.codec.c_str());
    const AVCodec* codec = descriptor != nullptr ? avcodec_find_decoder(descriptor->id) : nullptr;
    if (codec == nullptr) return -1;
    CodecPtr context(avcodec_alloc_context3(codec));
    AVCodecParameters* par = avcodec_parameters_alloc();
    // The parameters only carry the codec id and extradata into the context; they are freed right
    // after, whether or not the decoder opened.
    const bool opened = context && par != nullptr && OpenDecoderOrFilter(video, par) &&
                        avcodec_parameters_to_context(context.get(), par) >= 0 &&
                        avcodec_open2(context.get(), codec, nullptr) >= 0;
    avcodec_parameters_free(&par);
    PacketPtr packet(av_packet_alloc());
    FramePtr picture(av_frame_alloc());
    if (!opened || !packet || !picture) return -1;
    long long pictures = 0;
    const auto drain = [&] {
        while (avcodec_receive_frame(context.get(), picture.get()) == 0) {
            ++pictures;
            av_frame_unref(picture.get());
        }
    };
    for (const std::vector<uint8_t>& frame : video.frames) {
        // Send errors are ignored, and every picture ready after each frame is counted.
        if (FillPacket(packet.get(), frame)) avcodec_send_packet(context.get(), packet.get());
        av_packet_unref(packet.get());
        drain();
    }
    // A null packet puts the decoder into drain mode, so pictures held back for reordering are
    // counted too.
    avcodec_send_packet(context.get(), nullptr);
    drain();
    return pictures;
}
