/*
 * Turns enhanced FLV video and audio streams, which FFmpeg leaves without a codec, into streams
 * with codec parameters the adapter holds itself and packets that carry only the codec payload.
 * Open reads up to 256 packets to collect the first sequence starts and frames, rewinds, and then
 * builds the audio and video parameters and hands them to the opening. Adapt then handles each
 * packet as it is read. It rereads the tag's first body byte from the file, because FFmpeg's
 * packet starts after that byte. Video sequence starts met later go to the shared config tracker,
 * which AdaptVideo asks for the NAL length size.
 */
#include "reader/flv/flv_enhanced_adapter.h"

#include "log/logger.h"
#include "reader/flv/flv_format.h"
#include "reader/flv/flv_hevc_packet.h"

namespace {

// Packets read at most, from the start, to find the sequence starts.
constexpr int kMaxPacketsToSequenceStart = 256;

// A stream that FFmpeg made of enhanced FLV tags: the codec tag shown for
// them, and no codec it knows.
bool IsFlvExStream(const FlvStream& stream, uint32_t nCodecTag) {
    return stream.nIndex >= 0 && stream.pCodec->codec_id == AV_CODEC_ID_NONE && stream.pCodec->codec_tag == nCodecTag;
}

bool IsVideoFrame(uint8_t nPacketType) {
    return nPacketType == static_cast<uint8_t>(FlvExVideoPacketType::CodedFrames) ||
           nPacketType == static_cast<uint8_t>(FlvExVideoPacketType::CodedFramesX);
}

}  // namespace

void CFlvEnhancedAdapter::Forget() {
    // Only the per-file codec state is cleared; m_video, m_audio and m_readFile keep their values
    // until the next Open copies them again.
    m_nVideo = 0;
    m_nAudio = 0;
    m_nLengthSize = 0;
    m_pVideoCodec.reset();
    m_pAudioCodec.reset();
}

bool CFlvEnhancedAdapter::Open(FlvOpening* pOpening) {
    Forget();
    m_readFile = pOpening->readFile;
    m_video = pOpening->video;
    m_audio = pOpening->audio;
    // Plain FLV, or FLV with no enhanced tag, needs no adapting: true keeps the file open, and
    // Adapts() stays false.
    if (!pOpening->bFlv || !pOpening->bSawEnhancedTag) return true;
    const bool bVideo = IsFlvExStream(m_video, FLV_CODECID_EX_VIDEO);
    const bool bAudio = IsFlvExStream(m_audio, FLV_SOUND_FORMAT_EX);
    if (!bVideo && !bAudio) return true;
    FlvExConfigs configs;
    configs.bVideoWanted = bVideo;
    configs.bAudioWanted = bAudio;
    // The scan's result is not checked; setup works with whatever the scan collected, even if that
    // is nothing.
    FindConfigs(*pOpening, &configs);
    // The scan consumed packets, so reading must start over for the caller to see them; a failed
    // rewind refuses the file.
    if (!pOpening->rewind()) return false;
    // Audio is set up first and never refuses the file; only a failed video setup does.
    if (bAudio) SetUpAudio(pOpening, configs);
    return !bVideo || SetUpVideo(pOpening, configs);
}

const AVCodecParameters* CFlvEnhancedAdapter::CodecOfStream(int nStream) const {
    // A stream index matches only while the adapter holds parameters of its own, so every other
    // stream gets nullptr and keeps FFmpeg's parameters.
    if (nStream == m_video.nIndex && m_pVideoCodec != nullptr) return m_pVideoCodec.get();
    if (nStream == m_audio.nIndex && m_pAudioCodec != nullptr) return m_pAudioCodec.get();
    return nullptr;
}

bool CFlvEnhancedAdapter::FindConfigs(const FlvOpening& opening, FlvExConfigs* pConfigs) const {
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) return false;
    for (int n = 0; n < kMaxPacketsToSequenceStart; ++n) {
        if (opening.readPacket(packet.get()) < 0) return false;
        // PacketUnref releases the packet's data at the end of each iteration, so the one
        // allocated packet is reused.
        PacketUnref unref(packet.get());
        // The scan stops early only once every wanted part is found; a read failure, or 256
        // packets without that, gives false.
        if (NoteFirstPacket(opening, packet.get(), pConfigs)) return true;
    }
    return false;
}

// Notes the sequence start of the video or the audio, or the first coded
// video frame after it, in the packet; true once all are known. Audio
// without a configuration (MP3, AC-3) is known by the FourCC of its first
// frame.
bool CFlvEnhancedAdapter::NoteFirstPacket(const FlvOpening& opening, const AVPacket* pPacket,
                                          FlvExConfigs* pConfigs) const {
    uint8_t nFirstByte = 0;
    FlvExPacket split{};
    // A packet whose tag byte cannot be read from the file adds nothing to the scan.
    if (!ReadFirstByte(pPacket, &nFirstByte)) return false;
    const auto size = static_cast<size_t>(pPacket->size);
    if (pPacket->stream_index == opening.video.nIndex && pConfigs->firstVideoFrame.empty() &&
        SplitFlvExVideoBody(nFirstByte, pPacket->data, size, &split)) {
        // Only the first video sequence start counts, and frames before it are skipped. Once its
        // FourCC is set, the first CodedFrames or CodedFramesX packet with that FourCC ends the
        // video search.
        if (pConfigs->nVideoFourCc == 0 &&
            split.nPacketType == static_cast<uint8_t>(FlvExVideoPacketType::SequenceStart)) {
            pConfigs->nVideoFourCc = split.nFourCc;
            pConfigs->videoConfig.assign(split.pPayload, split.pPayload + split.nPayloadSize);
        } else if (pConfigs->nVideoFourCc != 0 && IsVideoFrame(split.nPacketType) &&
                   split.nFourCc == pConfigs->nVideoFourCc) {
            pConfigs->firstVideoFrame.assign(split.pPayload, split.pPayload + split.nPayloadSize);
        }
    }
    if (pPacket->stream_index == opening.audio.nIndex && pConfigs->audioConfig.empty() &&
        SplitFlvExAudioBody(nFirstByte, pPacket->data, size, &split)) {
        // A sequence start sets the audio FourCC and ends the audio search, replacing any FourCC
        // taken from an earlier frame.
        if (split.nPacketType == static_cast<uint8_t>(FlvExAudioPacketType::SequenceStart)) {
            pConfigs->nAudioFourCc = split.nFourCc;
            pConfigs->audioConfig.assign(split.pPayload, split.pPayload + split.nPayloadSize);
        } else {
            // Without a sequence start, the first audio packet's FourCC stands, and the first
            // CodedFrames packet of that FourCC is kept for finding the format.
            if (pConfigs->nAudioFourCc == 0) pConfigs->nAudioFourCc = split.nFourCc;
            if (pConfigs->firstAudioFrame.empty() && split.nFourCc == pConfigs->nAudioFourCc &&
                split.nPacketType == static_cast<uint8_t>(FlvExAudioPacketType::CodedFrames)) {
                pConfigs->firstAudioFrame.assign(split.pPayload, split.pPayload + split.nPayloadSize);
            }
        }
    }
    // Audio counts as found only with a configuration, so for audio that has none the scan runs to
    // the packet limit or a read failure.
    return (!pConfigs->bVideoWanted || !pConfigs->firstVideoFrame.empty()) &&
           (!pConfigs->bAudioWanted || !pConfigs->audioConfig.empty());
}

// The first body byte of the packet's tag as the file holds it.
bool CFlvEnhancedAdapter::ReadFirstByte(const AVPacket* pPacket, uint8_t* pByte) const {
    // This needs the packet's file position. The byte sits just past the 11-byte tag header: at 24
    // for a tag starting at 13.
    return pPacket->pos >= 0 && m_readFile &&
           m_readFile(pPacket->pos + static_cast<int64_t>(kFlvTagHeaderSize), pByte, 1) == 1;
}

bool CFlvEnhancedAdapter::SetUpVideo(FlvOpening* pOpening, const FlvExConfigs& configs) {
    int nLengthSize = 0;
    const AVCodecID nCodec = FlvExVideoCodec(configs.nVideoFourCc, configs.videoConfig, &nLengthSize);
    // For hvc1 and avc1 an invalid record gives AV_CODEC_ID_NONE, so a bad sequence start refuses
    // the file just as an unknown FourCC or a missing decoder does.
    if (nCodec == AV_CODEC_ID_NONE || avcodec_find_decoder(nCodec) == nullptr) {
        CLogger::GetInstance()->WriteLog(1, "Reader: enhanced FLV video '%s' cannot be decoded",
                                         FourCcText(configs.nVideoFourCc).c_str());
        return false;
    }
    m_pVideoCodec = MakeFlvExVideoCodec(m_video.pCodec, nCodec, configs);
    if (m_pVideoCodec == nullptr) return false;
    m_nVideo = configs.nVideoFourCc;
    m_nLengthSize = nLengthSize;
    pOpening->nVideoFourCc = m_nVideo;
    // The opening now points at parameters held in m_pVideoCodec, which Forget and the next Open
    // reset.
    pOpening->video.pCodec = m_pVideoCodec.get();
    return true;
}

void CFlvEnhancedAdapter::SetUpAudio(FlvOpening* pOpening, const FlvExConfigs& configs) {
    m_pAudioCodec = MakeFlvExAudioCodec(m_audio.pCodec, configs);
    if (m_pAudioCodec == nullptr) {
        CLogger::GetInstance()->WriteLog(1, "Reader: enhanced FLV audio '%s' cannot be decoded; it is left out",
                                         FourCcText(configs.nAudioFourCc).c_str());
        // Both copies of the audio stream are cleared, so the opening no longer carries the audio
        // stream.
        pOpening->audio = FlvStream{};
        m_audio = FlvStream{};
        return;
    }
    m_nAudio = configs.nAudioFourCc;
    pOpening->audio.pCodec = m_pAudioCodec.get();
}

// Coded frames of the FourCC set up come out as the codec's packets; other
// tags (a sequence start again, an end of sequence, another FourCC) carry no
// frame. A video tag that does not hold up keeps its time but is marked
// corrupt, so that it gives no payload.
bool CFlvEnhancedAdapter::Adapt(AVPacket* pPacket) {
    // m_nVideo and m_nAudio are nonzero only after a successful setup, so packets of streams not
    // taken on pass through untouched (true).
    const bool bVideo = m_nVideo != 0 && pPacket->stream_index == m_video.nIndex;
    const bool bAudio = m_nAudio != 0 && pPacket->stream_index == m_audio.nIndex;
    if (!bVideo && !bAudio) return true;
    uint8_t nFirstByte = 0;
    FlvExPacket split{};
    const auto size = static_cast<size_t>(pPacket->size);
    const bool bSplit =
        ReadFirstByte(pPacket, &nFirstByte) && (bVideo ? SplitFlvExVideoBody(nFirstByte, pPacket->data, size, &split)
                                                       : SplitFlvExAudioBody(nFirstByte, pPacket->data, size, &split));
    if (!bSplit) {
        pPacket->flags |= AV_PKT_FLAG_CORRUPT;
        // Video keeps the packet (true) with the corrupt flag so its time stays; audio that cannot
        // be split is dropped (false).
        return bVideo;
    }
    const bool bFrame = bVideo ? IsVideoFrame(split.nPacketType)
                               : split.nPacketType == static_cast<uint8_t>(FlvExAudioPacketType::CodedFrames);
    if (bVideo && split.nFourCc == m_nVideo &&
        split.nPacketType == static_cast<uint8_t>(FlvExVideoPacketType::SequenceStart)) {
        // A sequence start of the set-up FourCC is noted before the packet is dropped below, so
        // frames after it use its record.
        NoteSequenceStart(pPacket->pos, split);
    }
    // Everything but a coded frame of the set-up FourCC is dropped.
    if (!bFrame || split.nFourCc != (bVideo ? m_nVideo : m_nAudio)) return false;
    if (bVideo) return AdaptVideo(pPacket, split);
    // This moves data forward by the payload's offset from the current start.
    pPacket->data += split.pPayload - pPacket->data;
    pPacket->size = static_cast<int>(split.nPayloadSize);
    return true;
}

bool CFlvEnhancedAdapter::AdaptVideo(AVPacket* pPacket, const FlvExPacket& split) {
    if (pPacket->pts != AV_NOPTS_VALUE) {
        // The composition offset is in milliseconds: 40 ms adds 40 in a 1/1000 time base and 3600
        // in 1/90000.
        pPacket->pts += av_rescale_q(split.nCompositionOffset, kFlvMilliseconds, m_video.timeBase);
    }
    pPacket->data += split.pPayload - pPacket->data;
    pPacket->size = static_cast<int>(split.nPayloadSize);
    // AV1 and VP9 have no length size (0) and skip the unit check. H.264 and H.265 take the size
    // the tracker gives for this packet, with the first record's size passed as m_nLengthSize.
    const int nLengthSize = m_nLengthSize != 0 ? m_pConfigs->LengthSizeAt(pPacket, m_nLengthSize) : 0;
    const bool bUnits = nLengthSize == 0 || CheckLengthPrefixedUnits(pPacket->data, split.nPayloadSize, nLengthSize);
    // A packet with no payload or broken units is still kept, only flagged.
    if (pPacket->size == 0 || !bUnits) pPacket->flags |= AV_PKT_FLAG_CORRUPT;
    return true;
}

// A later sequence start of the video's FourCC: its record, where it holds
// up, is in effect for the frames after it.
void CFlvEnhancedAdapter::NoteSequenceStart(int64_t nPosition, const FlvExPacket& split) {
    int nLengthSize = 0;
    const std::vector<uint8_t> record(split.pPayload, split.pPayload + split.nPayloadSize);
    const AVCodecID nCodec = FlvExVideoCodec(split.nFourCc, record, &nLengthSize);
    // Only H.264 and H.265 records that pass the check are noted, keyed by the tag's file
    // position.
    if (nCodec != AV_CODEC_ID_H264 && nCodec != AV_CODEC_ID_HEVC) return;
    m_pConfigs->Note(nPosition, record.data(), record.size(), nLengthSize);
}
