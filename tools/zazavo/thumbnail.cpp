/*
 * Makes a JPEG thumbnail from one coded picture. The codec comes from a name, or is MJPEG for
 * snapshot files; the picture is decoded with FFmpeg, scaled to the requested width by
 * ScalePicture, and encoded again as JPEG. ThumbnailOfFrame and ThumbnailOfJpegFile are the two
 * ways in, and both end in ThumbnailOf. On failure each step writes its reason into error and
 * returns false.
 */
#include "zazavo/thumbnail.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "zazavo/av_pointers.h"
#include "zazavo/picture_scaler.h"

namespace {

// A snapshot larger than this is not a recorder's picture.
constexpr std::streamoff kLargestSnapshot = 32 << 20;

// Any other name gives AV_CODEC_ID_NONE, which ThumbnailOfFrame rejects before a decoder is looked
// for.
AVCodecID CodecOfName(const std::string& name) {
    if (name == "h264") return AV_CODEC_ID_H264;
    if (name == "h265" || name == "hevc") return AV_CODEC_ID_HEVC;
    if (name == "mpeg4") return AV_CODEC_ID_MPEG4;
    return AV_CODEC_ID_NONE;
}

// Decodes one coded picture: the packet, then the end of the stream, so
// that a decoder that holds frames back gives it out.
AvFramePtr DecodeOne(AVCodecID id, const uint8_t* data, size_t size, std::string* error) {
    const AVCodec* codec = avcodec_find_decoder(id);
    CodecContextPtr decoder(codec != nullptr ? avcodec_alloc_context3(codec) : nullptr);
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    // The size must be nonzero and must leave room within an int for the padding FFmpeg adds after
    // packet data, since av_new_packet takes an int size.
    if (!decoder || !packet || !frame || size == 0 || size > static_cast<size_t>(INT32_MAX) - 64) {
        *error = codec == nullptr ? "FFmpeg has no decoder for it" : "no picture to decode";
        return nullptr;
    }
    decoder->thread_count = 1;  // the report already decodes on every processor
    int result = avcodec_open2(decoder.get(), codec, nullptr);
    if (result >= 0) result = av_new_packet(packet.get(), static_cast<int>(size));
    if (result >= 0) {
        std::memcpy(packet->data, data, size);
        // The single packet is marked as a key frame, so the decoder treats it as a self-contained
        // picture.
        packet->flags |= AV_PKT_FLAG_KEY;
        result = avcodec_send_packet(decoder.get(), packet.get());
    }
    if (result >= 0) avcodec_send_packet(decoder.get(), nullptr);
    if (result >= 0) result = avcodec_receive_frame(decoder.get(), frame.get());
    if (result < 0) {
        *error = "cannot decode the picture: " + AvErrorText(result);
        return nullptr;
    }
    return frame;
}

bool EncodeJpeg(const AVFrame& picture, Thumbnail* thumbnail, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    CodecContextPtr encoder(codec != nullptr ? avcodec_alloc_context3(codec) : nullptr);
    AvPacketPtr packet(av_packet_alloc());
    // The encoder works on a clone, so setting quality and pts leaves the caller's scaled frame
    // untouched.
    AvFramePtr frame(av_frame_clone(&picture));
    if (!encoder || !packet || !frame) {
        *error = "FFmpeg has no JPEG encoder: install Debian's libavcodec59 (bash scripts/setup.sh)";
        return false;
    }
    encoder->width = picture.width;
    encoder->height = picture.height;
    encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    encoder->time_base = AVRational{1, 25};
    // A fixed quantizer of 4 and bit-exact output make the same picture encode to the same bytes.
    encoder->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    encoder->global_quality = frame->quality = FF_QP2LAMBDA * 4;
    frame->pts = 0;
    int result = avcodec_open2(encoder.get(), codec, nullptr);
    if (result >= 0) result = avcodec_send_frame(encoder.get(), frame.get());
    if (result >= 0) result = avcodec_receive_packet(encoder.get(), packet.get());
    if (result < 0) {
        *error = "cannot encode the thumbnail: " + AvErrorText(result);
        return false;
    }
    // The packet's bytes are copied out before the packet goes out of scope.
    thumbnail->jpeg.assign(packet->data, packet->data + packet->size);
    thumbnail->width = picture.width;
    thumbnail->height = picture.height;
    return true;
}

bool ThumbnailOf(AVCodecID id, const uint8_t* data, size_t size, int width, Thumbnail* thumbnail, std::string* error) {
    const AvFramePtr decoded = DecodeOne(id, data, size, error);
    if (!decoded) return false;
    AvFramePtr scaled(av_frame_alloc());
    if (!scaled || !ScalePicture(*decoded, width, scaled.get())) {
        *error = "cannot scale a picture of pixel format " + std::to_string(decoded->format);
        return false;
    }
    return EncodeJpeg(*scaled, thumbnail, error);
}

}  // namespace

bool ThumbnailOfFrame(const std::string& codec, const uint8_t* data, size_t size, int width, Thumbnail* thumbnail,
                      std::string* error) {
    const AVCodecID id = CodecOfName(codec);
    if (id == AV_CODEC_ID_NONE) {
        *error = "no decoder for video of codec '" + codec + "'";
        return false;
    }
    return ThumbnailOf(id, data, size, width, thumbnail, error);
}

bool ThumbnailOfJpegFile(const std::string& path, int width, Thumbnail* thumbnail, std::string* error) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    // Opening at the end makes tellg return the file's size; a file that cannot be opened counts
    // as -1, so a missing, empty or larger-than-32-MiB file fails here.
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (size <= 0 || size > kLargestSnapshot) {
        *error = "cannot read the snapshot " + path;
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // Seeks back to the start, then reads the whole file in one call; a short read fails.
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        *error = "cannot read the snapshot " + path;
        return false;
    }
    return ThumbnailOf(AV_CODEC_ID_MJPEG, bytes.data(), bytes.size(), width, thumbnail, error);
}
