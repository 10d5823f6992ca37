// FFmpeg's stream analysis, and where the reader does more than it.
#include "reader/format_opener.h"

#include <vector>

#include "reader/flv/flv_format.h"
#include "reader/flv/flv_metadata.h"

namespace {

// Packets read at most, from the start, to find the H.264 configuration.
constexpr int kMaxPacketsToSequenceHeader = 256;
// Packets read at most, from the start, for the video stream to appear.
constexpr int kMaxPacketsToVideoStream = 256;
// Where an FLV header holds its flags, and the flag that announces audio.
constexpr size_t kFlvFlagsOffset = 4;
constexpr int kFlvHasAudio = 0x04;
// Packets read at most, from the start, for the first packet of each stream
// announced; a file that has not shown them by then is analysed in full.
constexpr int kMaxFirstPackets = 64;

}  // namespace

bool IsFlvFormat(const AVInputFormat* pFormat) {
    const std::string name = pFormat->name;
    return name == "flv" || name == "live_flv";
}

// The demuxer reads the input through its own IO context, never by name. A
// second opening (MPEG-4 part 2 with the codec forced, or the full analysis
// after the first packets did not tell enough) reads the input already open,
// so all openings see the same file whatever happens to its name meanwhile.
// path is only the name the probes look at.
bool CFormatOpener::Open(const std::string& path, AVCodecID nForcedVideoCodec, DemuxerAnalysis analysis,
                         bool bConfigurationFirst) {
    m_pFormat->reset();
    m_pIo->reset();
    m_pFacts->bFirstPacketsOnly = false;
    IoContextPtr io = m_pInput->NewIoContext(analysis == DemuxerAnalysis::Full ? kPlayIoBufferSize : kInfoIoBufferSize);
    if (io == nullptr) return false;
    // The probes come before the context is made: they may throw (a failed
    // allocation), and nothing may be left unowned then.
    const ProbedContainer container = ProbeFirstBytes(path);
    if (container.pFormat == nullptr) return false;
    AVFormatContext* pFormat = avformat_alloc_context();
    if (pFormat == nullptr) return false;
    pFormat->video_codec_id = nForcedVideoCodec;
    // FFmpeg takes any time more than a minute below the first packet's for
    // one past the 32-bit wrap and moves it up by 2^32 ms: an audio clock a
    // minute apart from the video's, or a clock reset, then jumped 49.7 days
    // (24.8 once taken for a 31-bit wrap). FLV times come as the file has
    // them; where they step back, wraps included, the demuxer's own joins
    // let them run on (reader/flv/flv_clock_joins.h).
    if (IsFlvFormat(container.pFormat)) pFormat->correct_ts_overflow = 0;
    pFormat->pb = io.get();
    pFormat->format_probesize = kContainerProbeBytes;
    AVDictionary* pOptions = nullptr;
    RefuseNestedOpens(pFormat, &pOptions);
    // On failure avformat_open_input frees the context itself, but not an IO
    // context of the caller's.
    const int nOpened = avformat_open_input(&pFormat, path.c_str(), container.pFormat, &pOptions);
    av_dict_free(&pOptions);
    if (nOpened < 0 || pFormat == nullptr) return false;
    pFormat->probe_score = container.nScore;
    *m_pIo = std::move(io);
    m_pFormat->reset(pFormat);
    if (nForcedVideoCodec != AV_CODEC_ID_NONE) return FindForcedStreamInfo();
    if (bConfigurationFirst) return FindStreamInfoFromConfiguration();
    if (analysis == DemuxerAnalysis::Full) {
        if (avformat_find_stream_info(pFormat, nullptr) >= 0) return true;
        return IsFlvFormat(pFormat->iformat) && Open(path, AV_CODEC_ID_NONE, DemuxerAnalysis::Full, true);
    }
    if (AnalyseFirstPackets()) return true;
    return Open(path, AV_CODEC_ID_NONE, DemuxerAnalysis::Full);
}

// The container the first bytes name: an FLV demuxer sure of them, else the
// one the probe of every listed container names. Anything else (not a
// recording, a damaged header) is refused there, before a demuxer scans it.
// Notes the header's flags for the analysis of the first packets.
ProbedContainer CFormatOpener::ProbeFirstBytes(const std::string& path) {
    m_nFlvHeaderFlags = -1;
    m_pFacts->bFlvStatesRate = false;
    m_pFacts->nFlvHeadDurationUs = 0;
    std::vector<uint8_t> head(kContainerProbeBytes, 0);
    const size_t nHead = m_pInput->ReadHead(head.data(), head.size());
    if (const AVInputFormat* pFlv = SureFlvContainer(head.data(), nHead, path.c_str())) {
        m_nFlvHeaderFlags = head[kFlvFlagsOffset];
        m_pFacts->bFlvStatesRate = FlvHeadStatesFrameRate(head.data(), nHead);
        m_pFacts->nFlvHeadDurationUs = FlvHeadStatedDurationUs(head.data(), nHead);
        return ProbedContainer{pFlv, AVPROBE_SCORE_MAX};
    }
    return ProbeContainer(head.data(), nHead, path.c_str());
}

// With the video codec forced, a video tag of another codec switches the
// stream's codec id under the decoder that the stream analysis has open. When
// that other codec is H.264 and the stream is said to hold delayed frames,
// FFmpeg 5.1's analysis reads the MPEG-4 decoder's state as an H.264
// decoder's, out of bounds. Two things say so: the decoder, which the option
// low_delay keeps from it, and a parser that meets a B picture, which the
// H.264 tag has the demuxer set up for the stream. So the analysis runs with
// the video decoders told to deliver without delay and without parsers
// (parsers come back for the reading after it, when that check is over):
// the first packets are read to make the video stream (all video goes to
// that one with the codec forced), the file is wound back to its first tag,
// and the stream gets that option; a file whose first packets make none is
// refused, since a stream the analysis made would get no option. Neither
// changes what the reader uses; it decodes nothing of an MPEG-4 stream
// itself.
bool CFormatOpener::FindForcedStreamInfo() {
    AVFormatContext* pFormat = m_pFormat->get();
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) return false;
    // A tag the demuxer refuses ends no search here; only the end does.
    for (int n = 0; n < kMaxPacketsToVideoStream && !HasVideoStream(); ++n) {
        const int nRead = av_read_frame(pFormat, packet.get());
        if (nRead == AVERROR_EOF) break;
        if (nRead >= 0) av_packet_unref(packet.get());
    }
    // A video stream that the analysis made would get no option.
    if (!HasVideoStream(AV_CODEC_ID_MPEG4) || av_seek_frame(pFormat, -1, 0, AVSEEK_FLAG_BYTE) < 0) return false;
    std::vector<AVDictionary*> options(pFormat->nb_streams, nullptr);
    for (unsigned i = 0; i < pFormat->nb_streams; ++i) {
        if (pFormat->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            av_dict_set(&options[i], "flags", "low_delay", 0);
        }
    }
    const int nFlags = pFormat->flags;
    pFormat->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    const int nResult = avformat_find_stream_info(pFormat, options.empty() ? nullptr : options.data());
    pFormat->flags = nFlags;
    for (AVDictionary*& pOptions : options) av_dict_free(&pOptions);
    return nResult >= 0;
}

bool CFormatOpener::HasVideoStream(AVCodecID nCodec) const {
    for (unsigned i = 0; i < (*m_pFormat)->nb_streams; ++i) {
        const AVCodecParameters* pCodec = (*m_pFormat)->streams[i]->codecpar;
        if (pCodec->codec_type == AVMEDIA_TYPE_VIDEO && (nCodec == AV_CODEC_ID_NONE || pCodec->codec_id == nCodec)) {
            return true;
        }
    }
    return false;
}

// FFmpeg's analysis of an H.264 stream that has no configuration yet looks
// for the parameter sets in the pictures themselves and fails at a picture
// that an FLV stores before its configuration (a stray frame at the start of
// a recording). Such a file is opened again, and its first packets are read
// up to the configuration, which the demuxer hands the stream, before the
// analysis starts from the first tag; the recording then plays as FFmpeg's
// own tools play it.
bool CFormatOpener::FindStreamInfoFromConfiguration() {
    AVFormatContext* pFormat = m_pFormat->get();
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) return false;
    for (int n = 0; n < kMaxPacketsToSequenceHeader && !HasVideoConfiguration(); ++n) {
        if (av_read_frame(pFormat, packet.get()) < 0) break;
        av_packet_unref(packet.get());
    }
    if (!HasVideoConfiguration() || av_seek_frame(pFormat, -1, 0, AVSEEK_FLAG_BYTE) < 0) return false;
    return avformat_find_stream_info(pFormat, nullptr) >= 0;
}

bool CFormatOpener::HasVideoConfiguration() const {
    for (unsigned i = 0; i < (*m_pFormat)->nb_streams; ++i) {
        const AVCodecParameters* pCodec = (*m_pFormat)->streams[i]->codecpar;
        if (pCodec->codec_type == AVMEDIA_TYPE_VIDEO && pCodec->extradata_size > 0) return true;
    }
    return false;
}

bool CFormatOpener::HasFlvMpeg4Video() const {
    if (!IsFlvFormat((*m_pFormat)->iformat) || (*m_pFormat)->video_codec_id != AV_CODEC_ID_NONE) return false;
    for (unsigned i = 0; i < (*m_pFormat)->nb_streams; ++i) {
        const AVCodecParameters* pCodec = (*m_pFormat)->streams[i]->codecpar;
        if (pCodec->codec_type == AVMEDIA_TYPE_VIDEO && pCodec->codec_id == AV_CODEC_ID_MPEG4) return true;
    }
    return false;
}

// The FLV demuxer makes a stream when the first tag of its kind arrives and
// takes the frame rate from the header's metadata, which the stream analysis
// keeps as it is. So when the header states the rate, the packets up to the
// first of each stream that the header announces tell what the analysis
// tells the file information: the streams, their first times, and (from
// FFmpeg's parser of the first key frame with the stream's parameter sets)
// the picture size, whose absence fails the analysis. Other containers, and
// files whose first packets do not tell it, are analysed in full.
bool CFormatOpener::AnalyseFirstPackets() {
    if (!IsFlvFormat((*m_pFormat)->iformat) || m_nFlvHeaderFlags < 0) return false;
    const bool bAudio = (m_nFlvHeaderFlags & kFlvHasAudio) != 0;
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) return false;
    for (int n = 0; n < kMaxFirstPackets; ++n) {
        if (av_read_frame(m_pFormat->get(), packet.get()) < 0) return false;
        PacketUnref unref(packet.get());
        NotePictureSize(packet.get());
        if (FirstPacketsTellAll(bAudio)) {
            // Back to the first tag, as the analysis leaves the demuxer: the
            // packets read are read again by whoever reads next.
            m_pFacts->bFirstPacketsOnly = true;
            return av_seek_frame(m_pFormat->get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0;
        }
    }
    return false;
}

// An H.264 stream with a stated frame rate and the picture size of its first
// key frame and, when the header announces audio, an audio stream, each with
// its first time. Other video codecs are left to the analysis.
bool CFormatOpener::FirstPacketsTellAll(bool bAudio) const {
    bool bVideoSeen = false;
    bool bAudioSeen = false;
    for (unsigned i = 0; i < (*m_pFormat)->nb_streams; ++i) {
        const AVStream* pStream = (*m_pFormat)->streams[i];
        const AVMediaType type = pStream->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
        if (pStream->start_time == AV_NOPTS_VALUE) return false;
        const AVCodecParameters* pCodec = pStream->codecpar;
        if (type == AVMEDIA_TYPE_AUDIO) {
            bAudioSeen = true;
        } else if (pCodec->codec_id == AV_CODEC_ID_H264 && pCodec->width > 0 && pCodec->height > 0 &&
                   pStream->avg_frame_rate.num > 0 && pStream->avg_frame_rate.den > 0) {
            bVideoSeen = true;
        } else {
            return false;
        }
    }
    return bVideoSeen && (bAudioSeen || !bAudio);
}

// The picture size of the first key frame of an H.264 stream, as the
// demuxer's own parser of the stream's headers read it with the stream's
// parameter sets, becomes the stream's size (the decoder of the analysis
// finds the same one there).
void CFormatOpener::NotePictureSize(const AVPacket* pPacket) {
    if (pPacket->stream_index < 0 || static_cast<unsigned>(pPacket->stream_index) >= (*m_pFormat)->nb_streams) return;
    const AVStream* pStream = (*m_pFormat)->streams[pPacket->stream_index];
    AVCodecParameters* pCodec = pStream->codecpar;
    if (pCodec->codec_id != AV_CODEC_ID_H264 || pCodec->width > 0 || (pPacket->flags & AV_PKT_FLAG_KEY) == 0) return;
    const AVCodecParserContext* pParser = av_stream_get_parser(pStream);
    if (pParser == nullptr || pParser->width <= 0 || pParser->height <= 0 || pParser->format < 0) return;
    pCodec->width = pParser->width;
    pCodec->height = pParser->height;
}

bool IsMediaStream(const AVFormatContext* pFormat, int nStream) {
    if (nStream < 0 || static_cast<unsigned>(nStream) >= pFormat->nb_streams) return false;
    const AVMediaType type = pFormat->streams[nStream]->codecpar->codec_type;
    return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

bool StreamAppearedAfterAnalysis(const AVFormatContext* pFormat, unsigned nAnalysed) {
    for (unsigned i = nAnalysed; i < pFormat->nb_streams; ++i) {
        if (IsMediaStream(pFormat, static_cast<int>(i))) return true;
    }
    return false;
}
