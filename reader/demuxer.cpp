// Opening and reading the container.
//
// H.265 (FLV video codec id 12, a recorders' extension): FFmpeg 5.1's FLV
// demuxer makes it a video stream with no codec id and codec tag 12, and each
// packet is the tag body after its frame-type byte. The demuxer takes the
// decoder configuration record from the sequence-header packet, names the
// stream HEVC, and turns every later packet into what an HEVC stream of MP4
// would give: length-prefixed NAL units with the presentation time.
//
// Enhanced FLV (reader/flv_enhanced.h): the input shows FFmpeg every such
// video tag as one of an unknown codec id and every such audio tag with
// constant flags, so FFmpeg makes one stream of each with no codec id and
// hands each body on after its first byte. The demuxer takes the codec from
// the FourCC and the configuration from the first sequence start into codec
// parameters of its own (FFmpeg must go on reading the stream as an unknown
// codec: for H.264 and AAC it would read further bytes of each tag), and
// turns every coded frame into what the codec's stream in MP4 would give.
//
// MPEG-4 part 2 (codec id 9): the FLV demuxer opens a new stream for every
// packet unless it is told the video codec, so such a file is opened again
// with the codec forced; all its video then arrives in one stream.
#include "reader/demuxer.h"

#include <cstring>
#include <limits>

#include "log/logger.h"
#include "reader/flv_format.h"
#include "reader/flv_hevc_packet.h"
#include "reader/flv_key_tag_walk.h"
#include "reader/flv_metadata.h"
#include "reader/flv_sequence_header.h"
#include "reader/flv_tail.h"
#include "reader/stream_decoder.h"

namespace {

constexpr AVRational kMilliseconds = {1, 1000};
// Packets read at most, from the start, to find the H.265 sequence header.
constexpr int kMaxPacketsToSequenceHeader = 256;
// Packets read at most, from the start, for the video stream to appear.
constexpr int kMaxPacketsToVideoStream = 256;
// Refused tags of a foreign codec passed over in one read; a file made of
// nothing else ends the read instead of holding it up.
constexpr int kMaxForeignTags = 64;
// Where an FLV header holds its flags, and the flag that announces audio.
constexpr size_t kFlvFlagsOffset = 4;
constexpr int kFlvHasAudio = 0x04;
// Packets read at most, from the start, for the first packet of each stream
// announced; a file that has not shown them by then is analysed in full.
constexpr int kMaxFirstPackets = 64;
// Tags walked back at most from a packet to its sequence header: a minute
// of video at 4 fps, or 10 s at 25 fps with audio.
constexpr int kMaxTagsToSequenceHeader = 512;

bool IsFlvFormat(const AVInputFormat* pFormat) {
    const std::string name = pFormat->name;
    return name == "flv" || name == "live_flv";
}

}  // namespace

// A demuxer that is open reads its input again (the full analysis after
// the first packets did not tell enough); else the file is opened anew.
bool CDemuxer::Open(const std::string& path, Analysis analysis) {
    if ((m_pFormat == nullptr || !m_input.IsOpen()) && !m_input.Open(path.c_str())) return false;
    return OpenStreams(path, analysis);
}

bool CDemuxer::Open(std::unique_ptr<CInputSource> source, const std::string& name, Analysis analysis) {
    Close();
    return m_input.Open(std::move(source)) && OpenStreams(name, analysis);
}

void CDemuxer::Close() {
    m_repeat.NoteSeek(-1);
    m_walkReader.Forget();
    m_pPacket.reset();
    ForgetFlvEnhanced();
    m_bFirstPacketsOnly = false;
    m_bFlvHevc = false;
    m_nHevcLengthSize = 0;
    m_nVideoIndex = -1;
    m_nAudioIndex = -1;
    m_clockJoins.Clear();
    m_bJoinsApplied = false;
    m_nStreamsAnalysed = 0;
    m_videoConfigs.Reset(nullptr, 0, 0);
    m_headerKind = FlvHeaderKind{};
    m_nReadFrom = -1;
    m_pFormat.reset();
}

bool CDemuxer::OpenStreams(const std::string& path, Analysis analysis) {
    m_repeat.NoteSeek(-1);
    m_walkReader.Forget();
    m_nVideoIndex = -1;
    m_nAudioIndex = -1;
    m_bFlvHevc = false;
    m_nHevcLengthSize = 0;
    m_clockJoins.Clear();
    m_bJoinsApplied = false;
    ForgetFlvEnhanced();
    if (!OpenFormat(path, AV_CODEC_ID_NONE, analysis)) return false;
    if (HasFlvMpeg4Video() && !OpenFormat(path, AV_CODEC_ID_MPEG4, Analysis::Full)) return false;
    m_nStreamsAnalysed = m_pFormat->nb_streams;
    FindStreams();
    if (m_nVideoIndex < 0) return false;
    SetUpFlvHevc();
    if (!SetUpFlvEnhanced()) return false;
    ResetVideoConfigs();
    // Reading starts at the start of the file (the packets the analysis
    // read come first).
    m_nReadFrom = 0;
    m_bReadFromSeek = false;
    // Nothing is read through a demuxer whose opening failed.
    if (m_pPacket == nullptr) m_pPacket.reset(av_packet_alloc());
    return m_pPacket != nullptr;
}

// The demuxer reads the input through its own IO context, never by name. A
// second opening (MPEG-4 part 2 with the codec forced, or the full analysis
// after the first packets did not tell enough) reads the input already open,
// so all openings see the same file whatever happens to its name meanwhile.
// path is only the name the probes look at.
bool CDemuxer::OpenFormat(const std::string& path, AVCodecID nForcedVideoCodec, Analysis analysis,
                          bool bConfigurationFirst) {
    m_pFormat.reset();
    m_pIo.reset();
    m_bFirstPacketsOnly = false;
    IoContextPtr io = m_input.NewIoContext(analysis == Analysis::Full ? kPlayIoBufferSize : kInfoIoBufferSize);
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
    // let them run on (reader/flv_clock_joins.h).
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
    m_pIo = std::move(io);
    m_pFormat.reset(pFormat);
    if (nForcedVideoCodec != AV_CODEC_ID_NONE) return FindForcedStreamInfo();
    if (bConfigurationFirst) return FindStreamInfoFromConfiguration();
    if (analysis == Analysis::Full) {
        if (avformat_find_stream_info(pFormat, nullptr) >= 0) return true;
        return IsFlv() && OpenFormat(path, AV_CODEC_ID_NONE, Analysis::Full, true);
    }
    if (AnalyseFirstPackets()) return true;
    return OpenFormat(path, AV_CODEC_ID_NONE, Analysis::Full);
}

// The container the first bytes name: an FLV demuxer sure of them, else the
// one the probe of every listed container names. Anything else (not a
// recording, a damaged header) is refused there, before a demuxer scans it.
// Notes the header's flags for the analysis of the first packets.
ProbedContainer CDemuxer::ProbeFirstBytes(const std::string& path) {
    m_nFlvHeaderFlags = -1;
    m_bFlvStatesRate = false;
    m_nFlvHeadDurationUs = 0;
    std::vector<uint8_t> head(kContainerProbeBytes, 0);
    const size_t nHead = m_input.ReadHead(head.data(), head.size());
    if (const AVInputFormat* pFlv = SureFlvContainer(head.data(), nHead, path.c_str())) {
        m_nFlvHeaderFlags = head[kFlvFlagsOffset];
        m_bFlvStatesRate = FlvHeadStatesFrameRate(head.data(), nHead);
        m_nFlvHeadDurationUs = FlvHeadStatedDurationUs(head.data(), nHead);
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
bool CDemuxer::FindForcedStreamInfo() {
    AVFormatContext* pFormat = m_pFormat.get();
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

bool CDemuxer::HasVideoStream(AVCodecID nCodec) const {
    for (unsigned i = 0; i < m_pFormat->nb_streams; ++i) {
        const AVCodecParameters* pCodec = m_pFormat->streams[i]->codecpar;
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
bool CDemuxer::FindStreamInfoFromConfiguration() {
    AVFormatContext* pFormat = m_pFormat.get();
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) return false;
    for (int n = 0; n < kMaxPacketsToSequenceHeader && !HasVideoConfiguration(); ++n) {
        if (av_read_frame(pFormat, packet.get()) < 0) break;
        av_packet_unref(packet.get());
    }
    if (!HasVideoConfiguration() || av_seek_frame(pFormat, -1, 0, AVSEEK_FLAG_BYTE) < 0) return false;
    return avformat_find_stream_info(pFormat, nullptr) >= 0;
}

bool CDemuxer::HasVideoConfiguration() const {
    for (unsigned i = 0; i < m_pFormat->nb_streams; ++i) {
        const AVCodecParameters* pCodec = m_pFormat->streams[i]->codecpar;
        if (pCodec->codec_type == AVMEDIA_TYPE_VIDEO && pCodec->extradata_size > 0) return true;
    }
    return false;
}

bool CDemuxer::HasFlvMpeg4Video() const {
    if (!IsFlv() || m_pFormat->video_codec_id != AV_CODEC_ID_NONE) return false;
    for (unsigned i = 0; i < m_pFormat->nb_streams; ++i) {
        const AVCodecParameters* pCodec = m_pFormat->streams[i]->codecpar;
        if (pCodec->codec_type == AVMEDIA_TYPE_VIDEO && pCodec->codec_id == AV_CODEC_ID_MPEG4) return true;
    }
    return false;
}

// The first video and the first audio stream. A later one is no better: in
// FLV it comes from a tag whose codec differs from the stream's (a damaged
// tag, most often), and the recording's own stream would be lost to it. A
// cover picture is no video stream.
void CDemuxer::FindStreams() {
    m_nVideoIndex = -1;
    m_nAudioIndex = -1;
    for (unsigned i = 0; i < m_pFormat->nb_streams; ++i) {
        const AVStream* pStream = m_pFormat->streams[i];
        const AVMediaType type = pStream->codecpar->codec_type;
        const bool bPicture = (pStream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if (type == AVMEDIA_TYPE_VIDEO && !bPicture && m_nVideoIndex < 0) m_nVideoIndex = static_cast<int>(i);
        if (type == AVMEDIA_TYPE_AUDIO && m_nAudioIndex < 0) m_nAudioIndex = static_cast<int>(i);
    }
}

void CDemuxer::SetUpFlvHevc() {
    m_bFlvHevc = false;
    m_nHevcLengthSize = 0;
    const AVCodecParameters* pCodec = m_pFormat->streams[m_nVideoIndex]->codecpar;
    if (!IsFlv() || pCodec->codec_id != AV_CODEC_ID_NONE || pCodec->codec_tag != FLV_CODECID_HEVC) {
        return;
    }
    m_bFlvHevc = true;
    std::vector<uint8_t> record;
    const bool bFound = FindFlvHevcConfig(&record);
    Rewind();
    if (!bFound) return;  // the video cannot be decoded; reads give times only
    AVCodecParameters* pVideo = m_pFormat->streams[m_nVideoIndex]->codecpar;
    auto* pExtradata = static_cast<uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (pExtradata == nullptr) return;
    std::memcpy(pExtradata, record.data(), record.size());
    av_freep(&pVideo->extradata);
    pVideo->extradata = pExtradata;
    pVideo->extradata_size = static_cast<int>(record.size());
    pVideo->codec_id = AV_CODEC_ID_HEVC;
}

// The first sequence header near the start whose record holds up.
bool CDemuxer::FindFlvHevcConfig(std::vector<uint8_t>* pRecord) {
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) return false;
    for (int n = 0; n < kMaxPacketsToSequenceHeader; ++n) {
        if (av_read_frame(m_pFormat.get(), packet.get()) < 0) return false;
        PacketUnref unref(packet.get());
        if (packet->stream_index != m_nVideoIndex) continue;
        FlvHevcPacket split{};
        int nLengthSize = 0;
        if (!SplitFlvHevcPacket(packet->data, static_cast<size_t>(packet->size), &split)) continue;
        if (split.type != FlvHevcPacketType::SequenceHeader) continue;
        if (!CheckHevcConfigRecord(split.pPayload, split.nPayloadSize, &nLengthSize)) continue;
        pRecord->assign(split.pPayload, split.pPayload + split.nPayloadSize);
        m_nHevcLengthSize = nLengthSize;
        return true;
    }
    return false;
}

void CDemuxer::NoteCodedSize(const AVCodecContext* pDecoder) {
    if ((!m_bFlvHevc && m_pExVideoCodec == nullptr) || pDecoder == nullptr) return;
    AVCodecParameters* pVideo =
        m_pExVideoCodec != nullptr ? m_pExVideoCodec.get() : m_pFormat->streams[m_nVideoIndex]->codecpar;
    if (pVideo->width > 0 && pVideo->height > 0) return;
    pVideo->width = pDecoder->width;
    pVideo->height = pDecoder->height;
}

int CDemuxer::ReadPacket(AVPacket* pPacket) {
    // A read that a failure (an allocation, thrown) left unfinished may have
    // left its packet's data behind; a read into it would lose that.
    av_packet_unref(pPacket);
    if (m_repeat.TakeDue(pPacket)) {
        ++m_nPacketsRead;
        NoteReadPosition(pPacket->pos);
        return 0;
    }
    const int nResult = ReadFormatPacket(pPacket);
    m_repeat.NoteRead();
    return nResult;
}

int CDemuxer::ReadFormatPacket(AVPacket* pPacket) {
    int nForeignTags = 0;
    for (;;) {
        ++m_nPacketsRead;
        const int nResult = av_read_frame(m_pFormat.get(), pPacket);
        if (nResult == AVERROR_PATCHWELCOME && RestoreForcedVideoCodec() && ++nForeignTags < kMaxForeignTags) {
            continue;
        }
        if (nResult >= 0) NoteReadPosition(pPacket->pos);
        if (nResult < 0 || AdaptPacket(pPacket)) return nResult;
        av_packet_unref(pPacket);
    }
}

// False for a packet that carries no frame: it is passed over.
bool CDemuxer::AdaptPacket(AVPacket* pPacket) {
    JoinFlvTimes(pPacket);
    const bool bVideo = pPacket->stream_index == m_nVideoIndex;
    if (bVideo && m_bFlvHevc) return AdaptFlvHevcPacket(pPacket);
    if ((bVideo && m_nFlvExVideo != 0) || (pPacket->stream_index == m_nAudioIndex && m_nFlvExAudio != 0)) {
        return AdaptFlvExPacket(pPacket);
    }
    if (bVideo) NoteNewExtradata(pPacket);
    return true;
}

// The first configuration of an H.264 or H.265 stream whose record holds up
// is in effect from the start; the sequence headers after it are noted as
// their packets are read.
void CDemuxer::ResetVideoConfigs() {
    m_headerKind = FlvHeaderKind{};
    const AVCodecID nVideoCodec = Codec(m_nVideoIndex)->codec_id;
    if (IsFlv() && m_nFlvExVideo != 0) {
        if (nVideoCodec == AV_CODEC_ID_H264 || nVideoCodec == AV_CODEC_ID_HEVC) m_headerKind.nFourCc = m_nFlvExVideo;
    } else if (IsFlv() && m_bFlvHevc) {
        m_headerKind.nCodec = kFlvCodecH265;
    } else if (IsFlv() && nVideoCodec == AV_CODEC_ID_H264) {
        m_headerKind.nCodec = kFlvCodecH264;
    }
    const AVCodecParameters* pVideo = Codec(m_nVideoIndex);
    const uint8_t* pRecord = pVideo->extradata;
    const size_t nSize = pVideo->extradata_size > 0 ? static_cast<size_t>(pVideo->extradata_size) : 0;
    int nLengthSize = 0;
    const bool bAvc = pVideo->codec_id == AV_CODEC_ID_H264 && CheckAvcConfigRecord(pRecord, nSize, &nLengthSize);
    const bool bHevc = pVideo->codec_id == AV_CODEC_ID_HEVC && CheckHevcConfigRecord(pRecord, nSize, &nLengthSize);
    if (bAvc || bHevc) {
        m_videoConfigs.Reset(pRecord, nSize, nLengthSize);
    } else {
        m_videoConfigs.Reset(nullptr, 0, 0);
    }
}

// A further AVC sequence header, as FFmpeg's FLV demuxer hands it on with
// the next video packet. In FLV, that packet may lie elsewhere than after
// the header (a seek came between): the record is taken only when the tags
// before the packet show the header.
void CDemuxer::NoteNewExtradata(const AVPacket* pPacket) {
    size_t nSize = 0;
    const uint8_t* pRecord = av_packet_get_side_data(pPacket, AV_PKT_DATA_NEW_EXTRADATA, &nSize);
    int nLengthSize = 0;
    if (pRecord == nullptr || pPacket->pos < 0 || m_videoConfigs.Holds(pPacket->pos, pRecord, nSize)) return;
    if (Codec(m_nVideoIndex)->codec_id != AV_CODEC_ID_H264 || !CheckAvcConfigRecord(pRecord, nSize, &nLengthSize)) {
        return;
    }
    if (IsFlv() && !FlvSequenceHeaderBefore(InputReader(), pPacket->pos, m_headerKind, pRecord, nSize)) return;
    m_videoConfigs.Note(pPacket->pos, pRecord, nSize, nLengthSize);
}

// The tags from where reading started to the packet read are known. Where
// a seek started it, the configuration there is settled first: the tags
// before it were passed over.
void CDemuxer::NoteReadPosition(int64_t nPosition) {
    if (nPosition < 0) {
        m_nReadFrom = -1;
        m_bReadFromSeek = true;
        return;
    }
    if (m_nReadFrom < 0 || nPosition < m_nReadFrom) {
        m_nReadFrom = nPosition;
        m_bReadFromSeek = true;
    }
    // Reading from the start of the file knows the first configuration.
    m_videoConfigs.NoteKnown(m_nReadFrom, nPosition, !m_bReadFromSeek || m_nReadFrom == 0);
    m_bReadFromSeek = false;
    m_nReadFrom = nPosition;
}

CVideoConfigHistory::ConfigPtr CDemuxer::VideoConfigFor(const AVPacket* pPacket) {
    SettleVideoConfigAt(pPacket->pos);
    return m_videoConfigs.At(pPacket->pos);
}

// Where the tags right before nPosition are not known, they are walked back;
// where they lie in a stretch that a seek started, the tags before that
// stretch are (each walk joins it to what lies before, a few at most).
void CDemuxer::SettleVideoConfigAt(int64_t nPosition) {
    constexpr int kMaxWalks = 4;
    if ((m_headerKind.nCodec == 0 && m_headerKind.nFourCc == 0) || nPosition <= 0) return;
    if (!m_videoConfigs.IsKnown(nPosition - 1)) FindSequenceHeaderBefore(nPosition);
    int64_t nStart = 0;
    for (int n = 0; n < kMaxWalks && m_videoConfigs.FindUnsettledStart(nPosition - 1, &nStart); ++n) {
        if (nStart <= 0) return;
        FindSequenceHeaderBefore(nStart);
    }
}

// The header found is noted, and the stretch walked is known, whatever the
// walk found: a later walk into it ends there at once.
void CDemuxer::FindSequenceHeaderBefore(int64_t nPosition) {
    int64_t nReached = nPosition;
    std::vector<uint8_t> record;
    int nLengthSize = 0;
    const FlvHeaderWalk walk = WalkBackToSequenceHeader(
        InputReader(), nPosition, m_headerKind, kMaxTagsToSequenceHeader, CVideoConfigHistory::kMaxRecordSize,
        [this](int64_t nTag) { return m_videoConfigs.IsKnown(nTag); }, &nReached, &record);
    if (walk == FlvHeaderWalk::Found && CheckVideoRecord(record, &nLengthSize)) {
        m_videoConfigs.Note(nReached, record.data(), record.size(), nLengthSize);
    }
    // A walk that did not find out is not made again: the last header known
    // before the packet stands.
    m_videoConfigs.NoteKnown(nReached, nPosition, walk != FlvHeaderWalk::Reached);
}

// The NAL length size of the configuration that the packet needs; nFirst,
// the first configuration's, when none is known.
int CDemuxer::LengthSizeAt(const AVPacket* pPacket, int nFirst) const {
    const CVideoConfigHistory::ConfigPtr config = m_videoConfigs.At(pPacket->pos);
    return config != nullptr && config->nLengthSize > 0 ? config->nLengthSize : nFirst;
}

// A packet after a step of its stream's clock runs on from the time before
// the step. FLV's time base is milliseconds, as the joins are.
void CDemuxer::JoinFlvTimes(AVPacket* pPacket) const {
    if (!m_bJoinsApplied || pPacket->pos < 0) return;
    const int64_t nOffset = m_clockJoins.OffsetAt(pPacket->stream_index, pPacket->pos);
    if (nOffset == 0) return;
    const AVRational timeBase = m_pFormat->streams[pPacket->stream_index]->time_base;
    const int64_t nMoved = av_rescale_q(nOffset, kMilliseconds, timeBase);
    if (pPacket->pts != AV_NOPTS_VALUE) pPacket->pts += nMoved;
    if (pPacket->dts != AV_NOPTS_VALUE) pPacket->dts += nMoved;
}

bool CDemuxer::JoinFlvClockSteps() {
    constexpr int kMostPacketsJoined = 4000000;
    m_clockJoins.Clear();
    m_bJoinsApplied = false;
    if (!IsFlv()) return false;
    // The duration that a player gets needs every packet, whatever the bound
    // of the information opening's reads.
    m_input.AllowWholeRead();
    if (!Rewind()) return false;
    AVPacket* pPacket = m_pPacket.get();
    for (int n = 0; n < kMostPacketsJoined && ReadPacket(pPacket) >= 0; ++n) {
        PacketUnref unref(pPacket);
        const int nStream = pPacket->stream_index;
        const int64_t nTime = pPacket->dts != AV_NOPTS_VALUE ? pPacket->dts : pPacket->pts;
        if ((nStream != m_nVideoIndex && nStream != m_nAudioIndex) || nTime == AV_NOPTS_VALUE || pPacket->pos < 0) {
            continue;
        }
        m_clockJoins.NotePacket(nStream, pPacket->pos, av_rescale_q(nTime, Stream(nStream)->time_base, kMilliseconds));
    }
    m_clockJoins.EndPackets();
    m_bJoinsApplied = m_clockJoins.Any();
    Rewind();
    return m_bJoinsApplied;
}

bool CDemuxer::StreamAppearedAfterAnalysis() const {
    for (unsigned i = m_nStreamsAnalysed; i < m_pFormat->nb_streams; ++i) {
        if (IsMediaStream(static_cast<int>(i))) return true;
    }
    return false;
}

// A video tag of another codec in a file opened with the codec forced (the
// FLV muxer ends MPEG-4 part 2 with an H.264 end of sequence) makes the
// demuxer refuse that tag, but only after it has switched the stream to the
// other codec, so that it would refuse the next real tag too. Switching it
// back lets reading go on behind the foreign tag.
bool CDemuxer::RestoreForcedVideoCodec() {
    const AVCodecID nForced = m_pFormat->video_codec_id;
    if (nForced == AV_CODEC_ID_NONE || m_nVideoIndex < 0) return false;
    m_pFormat->streams[m_nVideoIndex]->codecpar->codec_id = nForced;
    return true;
}

// Turns a codec-12 packet into length-prefixed NAL units at their
// presentation time. Sequence headers and ends of sequence carry no picture:
// they are passed over like the demuxer passes over those of H.264 (false);
// a sequence header's record is noted for the pictures after it.
// A packet that does not hold up keeps its time but is marked corrupt, so
// that it gives no payload.
bool CDemuxer::AdaptFlvHevcPacket(AVPacket* pPacket) {
    FlvHevcPacket split{};
    if (!SplitFlvHevcPacket(pPacket->data, static_cast<size_t>(pPacket->size), &split)) {
        pPacket->flags |= AV_PKT_FLAG_CORRUPT;
        return true;
    }
    int nLengthSize = 0;
    if (split.type == FlvHevcPacketType::SequenceHeader &&
        CheckHevcConfigRecord(split.pPayload, split.nPayloadSize, &nLengthSize)) {
        m_videoConfigs.Note(pPacket->pos, split.pPayload, split.nPayloadSize, nLengthSize);
    }
    if (split.type != FlvHevcPacketType::CodedUnits) return false;
    if (pPacket->pts != AV_NOPTS_VALUE) {
        const AVRational timeBase = m_pFormat->streams[m_nVideoIndex]->time_base;
        pPacket->pts += av_rescale_q(split.nCompositionOffset, kMilliseconds, timeBase);
    }
    pPacket->data += pPacket->size - static_cast<int>(split.nPayloadSize);
    pPacket->size = static_cast<int>(split.nPayloadSize);
    if (!CheckLengthPrefixedUnits(pPacket->data, split.nPayloadSize, LengthSizeAt(pPacket, m_nHevcLengthSize))) {
        pPacket->flags |= AV_PKT_FLAG_CORRUPT;
    }
    return true;
}

// ---- Enhanced FLV -------------------------------------------------------------

const AVCodecParameters* CDemuxer::Codec(int nIndex) const {
    if (nIndex == m_nVideoIndex && m_pExVideoCodec != nullptr) return m_pExVideoCodec.get();
    if (nIndex == m_nAudioIndex && m_pExAudioCodec != nullptr) return m_pExAudioCodec.get();
    return m_pFormat->streams[nIndex]->codecpar;
}

void CDemuxer::ForgetFlvEnhanced() {
    m_nFlvExVideo = 0;
    m_nFlvExAudio = 0;
    m_nExLengthSize = 0;
    m_pExVideoCodec.reset();
    m_pExAudioCodec.reset();
}

namespace {

// A stream that FFmpeg made of enhanced FLV tags: the codec tag shown for
// them, and no codec it knows.
bool IsFlvExStream(const AVStream* pStream, uint32_t nCodecTag) {
    return pStream->codecpar->codec_id == AV_CODEC_ID_NONE && pStream->codecpar->codec_tag == nCodecTag;
}

std::string FourCcText(uint32_t nFourCc) {
    std::string text;
    for (int nShift = 24; nShift >= 0; nShift -= 8) {
        const char c = static_cast<char>((nFourCc >> nShift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

bool SetExtradata(AVCodecParameters* pCodec, const std::vector<uint8_t>& config) {
    av_freep(&pCodec->extradata);
    pCodec->extradata_size = 0;
    if (config.empty()) return true;
    auto* pExtradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (pExtradata == nullptr) return false;
    std::memcpy(pExtradata, config.data(), config.size());
    pCodec->extradata = pExtradata;
    pCodec->extradata_size = static_cast<int>(config.size());
    return true;
}

// The codec of a video FourCC whose configuration holds up; *pLengthSize gets
// the NAL length size of H.265 and H.264.
AVCodecID ExVideoCodec(uint32_t nFourCc, const std::vector<uint8_t>& config, int* pLengthSize) {
    switch (nFourCc) {
        case MakeFourCc('h', 'v', 'c', '1'):
            return CheckHevcConfigRecord(config.data(), config.size(), pLengthSize) ? AV_CODEC_ID_HEVC
                                                                                    : AV_CODEC_ID_NONE;
        case MakeFourCc('a', 'v', 'c', '1'):
            return CheckAvcConfigRecord(config.data(), config.size(), pLengthSize) ? AV_CODEC_ID_H264
                                                                                   : AV_CODEC_ID_NONE;
        case MakeFourCc('a', 'v', '0', '1'):
            return AV_CODEC_ID_AV1;
        case MakeFourCc('v', 'p', '0', '9'):
            return AV_CODEC_ID_VP9;
        default:
            return AV_CODEC_ID_NONE;
    }
}

AVCodecID ExAudioCodec(uint32_t nFourCc) {
    switch (nFourCc) {
        case MakeFourCc('O', 'p', 'u', 's'):
            return AV_CODEC_ID_OPUS;
        case MakeFourCc('m', 'p', '4', 'a'):
            return AV_CODEC_ID_AAC;
        case MakeFourCc('f', 'L', 'a', 'C'):
            return AV_CODEC_ID_FLAC;
        case MakeFourCc('.', 'm', 'p', '3'):
            return AV_CODEC_ID_MP3;
        case MakeFourCc('a', 'c', '-', '3'):
            return AV_CODEC_ID_AC3;
        case MakeFourCc('e', 'c', '-', '3'):
            return AV_CODEC_ID_EAC3;
        default:
            return AV_CODEC_ID_NONE;
    }
}

}  // namespace

// The video and audio streams that FFmpeg made of enhanced tags get their
// codec parameters from the first sequence starts. A video FourCC that the
// reader cannot decode refuses the file, as a file without a usable video
// stream is refused; such audio is left out.
bool CDemuxer::SetUpFlvEnhanced() {
    ForgetFlvEnhanced();
    if (!IsFlv() || !m_input.SawEnhancedFlvTag()) return true;
    const bool bVideo = IsFlvExStream(m_pFormat->streams[m_nVideoIndex], FLV_CODECID_EX_VIDEO);
    const bool bAudio = m_nAudioIndex >= 0 && IsFlvExStream(m_pFormat->streams[m_nAudioIndex], FLV_SOUND_FORMAT_EX);
    if (!bVideo && !bAudio) return true;
    FlvExConfigs configs;
    configs.bVideoWanted = bVideo;
    configs.bAudioWanted = bAudio;
    FindFlvExConfigs(&configs);
    if (!Rewind()) return false;
    if (bAudio) SetUpFlvExAudio(configs);
    return !bVideo || SetUpFlvExVideo(configs);
}

bool CDemuxer::FindFlvExConfigs(FlvExConfigs* pConfigs) {
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) return false;
    for (int n = 0; n < kMaxPacketsToSequenceHeader; ++n) {
        if (av_read_frame(m_pFormat.get(), packet.get()) < 0) return false;
        PacketUnref unref(packet.get());
        if (NoteFlvExPacket(packet.get(), pConfigs)) return true;
    }
    return false;
}

// Notes the sequence start of the video or the audio, or the first coded
// video frame after it, in the packet; true once all are known. Audio without a configuration (MP3, AC-3) is known
// by the FourCC of its first frame.
bool CDemuxer::NoteFlvExPacket(const AVPacket* pPacket, FlvExConfigs* pConfigs) {
    uint8_t nFirstByte = 0;
    FlvExPacket split{};
    if (!ReadFlvFirstByte(pPacket, &nFirstByte)) return false;
    const auto size = static_cast<size_t>(pPacket->size);
    if (pPacket->stream_index == m_nVideoIndex && pConfigs->firstVideoFrame.empty() &&
        SplitFlvExVideoBody(nFirstByte, pPacket->data, size, &split)) {
        const bool bFrame = split.nPacketType == static_cast<uint8_t>(FlvExVideoPacketType::CodedFrames) ||
                            split.nPacketType == static_cast<uint8_t>(FlvExVideoPacketType::CodedFramesX);
        if (pConfigs->nVideoFourCc == 0 &&
            split.nPacketType == static_cast<uint8_t>(FlvExVideoPacketType::SequenceStart)) {
            pConfigs->nVideoFourCc = split.nFourCc;
            pConfigs->videoConfig.assign(split.pPayload, split.pPayload + split.nPayloadSize);
        } else if (pConfigs->nVideoFourCc != 0 && bFrame && split.nFourCc == pConfigs->nVideoFourCc) {
            pConfigs->firstVideoFrame.assign(split.pPayload, split.pPayload + split.nPayloadSize);
        }
    }
    if (pPacket->stream_index == m_nAudioIndex && pConfigs->audioConfig.empty() &&
        SplitFlvExAudioBody(nFirstByte, pPacket->data, size, &split)) {
        if (split.nPacketType == static_cast<uint8_t>(FlvExAudioPacketType::SequenceStart)) {
            pConfigs->nAudioFourCc = split.nFourCc;
            pConfigs->audioConfig.assign(split.pPayload, split.pPayload + split.nPayloadSize);
        } else {
            if (pConfigs->nAudioFourCc == 0) pConfigs->nAudioFourCc = split.nFourCc;
            if (pConfigs->firstAudioFrame.empty() && split.nFourCc == pConfigs->nAudioFourCc &&
                split.nPacketType == static_cast<uint8_t>(FlvExAudioPacketType::CodedFrames)) {
                pConfigs->firstAudioFrame.assign(split.pPayload, split.pPayload + split.nPayloadSize);
            }
        }
    }
    return (!pConfigs->bVideoWanted || !pConfigs->firstVideoFrame.empty()) &&
           (!pConfigs->bAudioWanted || !pConfigs->audioConfig.empty());
}

// The first body byte of the packet's tag as the file holds it.
bool CDemuxer::ReadFlvFirstByte(const AVPacket* pPacket, uint8_t* pByte) {
    return pPacket->pos >= 0 && m_input.ReadFileByte(pPacket->pos + static_cast<int64_t>(kFlvTagHeaderSize), pByte);
}

bool CDemuxer::SetUpFlvExVideo(const FlvExConfigs& configs) {
    int nLengthSize = 0;
    const AVCodecID nCodec = ExVideoCodec(configs.nVideoFourCc, configs.videoConfig, &nLengthSize);
    if (nCodec == AV_CODEC_ID_NONE || avcodec_find_decoder(nCodec) == nullptr) {
        CLogger::GetInstance()->WriteLog(1, "Reader: enhanced FLV video '%s' cannot be decoded",
                                         FourCcText(configs.nVideoFourCc).c_str());
        return false;
    }
    CodecParametersPtr codec(avcodec_parameters_alloc());
    if (codec == nullptr || avcodec_parameters_copy(codec.get(), m_pFormat->streams[m_nVideoIndex]->codecpar) < 0) {
        return false;
    }
    codec->codec_id = nCodec;
    codec->codec_tag = 0;
    if (nCodec != AV_CODEC_ID_VP9 && !SetExtradata(codec.get(), configs.videoConfig)) return false;
    m_pExVideoCodec = std::move(codec);
    m_nFlvExVideo = configs.nVideoFourCc;
    m_nExLengthSize = nLengthSize;
    FindFlvExPictureSize(configs.firstVideoFrame);
    return true;
}

// Feeds one frame's bytes to the decoder and takes what comes out, so that
// the decoder knows the stream's format.
void CDemuxer::DecodeOneFrame(AVCodecContext* pDecoder, const std::vector<uint8_t>& frame) {
    PacketPtr packet(av_packet_alloc());
    FramePtr samples(av_frame_alloc());
    if (frame.empty() || packet == nullptr || samples == nullptr ||
        av_new_packet(packet.get(), static_cast<int>(frame.size())) < 0) {
        return;
    }
    std::copy(frame.begin(), frame.end(), packet->data);
    if (avcodec_send_packet(pDecoder, packet.get()) >= 0 && avcodec_receive_frame(pDecoder, samples.get()) < 0 &&
        avcodec_send_packet(pDecoder, nullptr) >= 0) {
        avcodec_receive_frame(pDecoder, samples.get());
    }
}

// FFmpeg's analysis cannot tell the picture size of a stream whose codec it
// did not know: a decoder finds it in the configuration record when it opens,
// or else in the first frame.
void CDemuxer::FindFlvExPictureSize(const std::vector<uint8_t>& frame) {
    AVCodecParameters* pVideo = m_pExVideoCodec.get();
    CodecContextPtr decoder = OpenStreamDecoder(pVideo);
    PacketPtr packet(av_packet_alloc());
    FramePtr picture(av_frame_alloc());
    if (decoder == nullptr || packet == nullptr || picture == nullptr) return;
    const auto known = [&decoder] { return decoder->width > 0 && decoder->height > 0; };
    if (!known() && !frame.empty() && av_new_packet(packet.get(), static_cast<int>(frame.size())) >= 0) {
        std::memcpy(packet->data, frame.data(), frame.size());
        packet->flags |= AV_PKT_FLAG_KEY;
        if (avcodec_send_packet(decoder.get(), packet.get()) >= 0 &&
            avcodec_receive_frame(decoder.get(), picture.get()) < 0 && !known() &&
            avcodec_send_packet(decoder.get(), nullptr) >= 0) {
            avcodec_receive_frame(decoder.get(), picture.get());
        }
    }
    if (!known()) return;
    pVideo->width = decoder->width;
    pVideo->height = decoder->height;
}

void CDemuxer::SetUpFlvExAudio(const FlvExConfigs& configs) {
    const AVCodecID nCodec = ExAudioCodec(configs.nAudioFourCc);
    CodecParametersPtr codec(avcodec_parameters_alloc());
    if (nCodec == AV_CODEC_ID_NONE || avcodec_find_decoder(nCodec) == nullptr || codec == nullptr ||
        avcodec_parameters_copy(codec.get(), m_pFormat->streams[m_nAudioIndex]->codecpar) < 0 ||
        !SetExtradata(codec.get(), configs.audioConfig)) {
        CLogger::GetInstance()->WriteLog(1, "Reader: enhanced FLV audio '%s' cannot be decoded; it is left out",
                                         FourCcText(configs.nAudioFourCc).c_str());
        m_nAudioIndex = -1;
        return;
    }
    codec->codec_id = nCodec;
    codec->codec_tag = 0;
    if (nCodec == AV_CODEC_ID_OPUS) {
        codec->sample_rate = kOpusSampleRate;
        av_channel_layout_uninit(&codec->ch_layout);
        av_channel_layout_default(&codec->ch_layout,
                                  OpusHeadChannels(configs.audioConfig.data(), configs.audioConfig.size()));
    } else {
        TakeFlvExAudioFormat(codec.get(), configs.firstAudioFrame);
    }
    m_pExAudioCodec = std::move(codec);
    m_nFlvExAudio = configs.nAudioFourCc;
}

// The rate, channels and sample format that FFmpeg gave the stream come from
// the constant first byte the tags were rewritten to, not from the audio: a
// decoder opened on the configuration record knows them (FLAC; AAC's are
// read from its record), or else once it decoded the first frame (MP3,
// AC-3); otherwise they are left unknown (0).
void CDemuxer::TakeFlvExAudioFormat(AVCodecParameters* pAudio, const std::vector<uint8_t>& firstFrame) {
    av_channel_layout_uninit(&pAudio->ch_layout);
    pAudio->sample_rate = 0;
    const CodecContextPtr decoder = OpenStreamDecoder(pAudio);
    if (decoder != nullptr && decoder->sample_rate <= 0) DecodeOneFrame(decoder.get(), firstFrame);
    int nRate = decoder != nullptr ? decoder->sample_rate : 0;
    int nChannels = decoder != nullptr ? decoder->ch_layout.nb_channels : 0;
    if (pAudio->codec_id == AV_CODEC_ID_AAC &&
        !ReadAacConfig(pAudio->extradata, static_cast<size_t>(pAudio->extradata_size), &nRate, &nChannels)) {
        nRate = 0;
    }
    const bool bKnown = decoder != nullptr && nRate > 0 && nChannels > 0;
    pAudio->sample_rate = bKnown ? nRate : 0;
    pAudio->format = bKnown ? decoder->sample_fmt : AV_SAMPLE_FMT_NONE;
    if (bKnown) av_channel_layout_default(&pAudio->ch_layout, nChannels);
}

// Coded frames of the FourCC set up come out as the codec's packets; other
// tags (a sequence start again, an end of sequence, another FourCC) carry no
// frame. A video tag that does not hold up keeps its time but is marked
// corrupt, so that it gives no payload.
bool CDemuxer::AdaptFlvExPacket(AVPacket* pPacket) {
    const bool bVideo = pPacket->stream_index == m_nVideoIndex;
    uint8_t nFirstByte = 0;
    FlvExPacket split{};
    const auto size = static_cast<size_t>(pPacket->size);
    const bool bSplit = ReadFlvFirstByte(pPacket, &nFirstByte) &&
                        (bVideo ? SplitFlvExVideoBody(nFirstByte, pPacket->data, size, &split)
                                : SplitFlvExAudioBody(nFirstByte, pPacket->data, size, &split));
    if (!bSplit) {
        pPacket->flags |= AV_PKT_FLAG_CORRUPT;
        return bVideo;
    }
    const bool bFrame = bVideo ? split.nPacketType == static_cast<uint8_t>(FlvExVideoPacketType::CodedFrames) ||
                                     split.nPacketType == static_cast<uint8_t>(FlvExVideoPacketType::CodedFramesX)
                               : split.nPacketType == static_cast<uint8_t>(FlvExAudioPacketType::CodedFrames);
    if (bVideo && split.nFourCc == m_nFlvExVideo &&
        split.nPacketType == static_cast<uint8_t>(FlvExVideoPacketType::SequenceStart)) {
        NoteFlvExSequenceStart(pPacket->pos, split);
    }
    if (!bFrame || split.nFourCc != (bVideo ? m_nFlvExVideo : m_nFlvExAudio)) return false;
    if (bVideo) return AdaptFlvExVideoPacket(pPacket, split);
    pPacket->data += split.pPayload - pPacket->data;
    pPacket->size = static_cast<int>(split.nPayloadSize);
    return true;
}

bool CDemuxer::AdaptFlvExVideoPacket(AVPacket* pPacket, const FlvExPacket& split) {
    if (pPacket->pts != AV_NOPTS_VALUE) {
        const AVRational timeBase = m_pFormat->streams[m_nVideoIndex]->time_base;
        pPacket->pts += av_rescale_q(split.nCompositionOffset, kMilliseconds, timeBase);
    }
    pPacket->data += split.pPayload - pPacket->data;
    pPacket->size = static_cast<int>(split.nPayloadSize);
    const int nLengthSize = m_nExLengthSize != 0 ? LengthSizeAt(pPacket, m_nExLengthSize) : 0;
    const bool bUnits = nLengthSize == 0 || CheckLengthPrefixedUnits(pPacket->data, split.nPayloadSize, nLengthSize);
    if (pPacket->size == 0 || !bUnits) pPacket->flags |= AV_PKT_FLAG_CORRUPT;
    return true;
}

// A later sequence start of the video's FourCC: its record, where it holds
// up, is in effect for the frames after it.
void CDemuxer::NoteFlvExSequenceStart(int64_t nPosition, const FlvExPacket& split) {
    int nLengthSize = 0;
    const std::vector<uint8_t> record(split.pPayload, split.pPayload + split.nPayloadSize);
    const AVCodecID nCodec = ExVideoCodec(split.nFourCc, record, &nLengthSize);
    if (nCodec != AV_CODEC_ID_H264 && nCodec != AV_CODEC_ID_HEVC) return;
    m_videoConfigs.Note(nPosition, record.data(), record.size(), nLengthSize);
}

// A record that holds up for the video's codec.
bool CDemuxer::CheckVideoRecord(const std::vector<uint8_t>& record, int* pLengthSize) const {
    if (m_headerKind.nFourCc != 0) {
        const AVCodecID nCodec = ExVideoCodec(m_headerKind.nFourCc, record, pLengthSize);
        return nCodec == AV_CODEC_ID_H264 || nCodec == AV_CODEC_ID_HEVC;
    }
    return m_headerKind.nCodec == kFlvCodecH265 ? CheckHevcConfigRecord(record.data(), record.size(), pLengthSize)
                                                : CheckAvcConfigRecord(record.data(), record.size(), pLengthSize);
}

void CDemuxer::NoteSeek() {
    ++m_nSeeks;
    if (m_onSeek && !m_bQuiet) m_onSeek();
}

int CDemuxer::Seek(int nStream, int64_t nTimestamp, int nFlags) {
    NoteSeek();
    const bool bByte = nFlags == AVSEEK_FLAG_BYTE;
    if (bByte && m_repeat.SeekTo(nTimestamp)) {
        m_nReadFrom = nTimestamp;
        m_bReadFromSeek = true;
        return 0;
    }
    const int nResult = av_seek_frame(m_pFormat.get(), nStream, nTimestamp, nFlags);
    m_repeat.NoteSeek(bByte && nResult >= 0 ? nTimestamp : -1);
    m_nReadFrom = bByte && nResult >= 0 ? nTimestamp : -1;
    m_bReadFromSeek = true;
    return nResult;
}

bool CDemuxer::Rewind() {
    AVFormatContext* pFormat = m_pFormat.get();
    if (CanSeekByByte()) return Seek(m_nVideoIndex, 0, AVSEEK_FLAG_BYTE) >= 0;
    const int64_t nStart = pFormat->start_time != AV_NOPTS_VALUE ? pFormat->start_time : 0;
    NoteSeek();
    m_repeat.NoteSeek(-1);
    m_nReadFrom = -1;
    m_bReadFromSeek = true;
    if (avformat_seek_file(pFormat, -1, std::numeric_limits<int64_t>::min(), nStart, nStart, 0) >= 0) return true;
    if ((pFormat->iformat->flags & AVFMT_NO_BYTE_SEEK) != 0) return false;
    return Seek(m_nVideoIndex, 0, AVSEEK_FLAG_BYTE) >= 0;
}

bool CDemuxer::IsFlv() const { return IsFlvFormat(m_pFormat->iformat); }

bool CDemuxer::CanSeekByByte() const {
    const AVInputFormat* pFormat = m_pFormat->iformat;
    if ((pFormat->flags & AVFMT_NO_BYTE_SEEK) != 0) return false;
    return IsFlv() || std::string(pFormat->name) == "mpegts";
}

bool CDemuxer::IsMediaStream(int nStream) const {
    if (nStream < 0 || static_cast<unsigned>(nStream) >= m_pFormat->nb_streams) return false;
    const AVMediaType type = m_pFormat->streams[nStream]->codecpar->codec_type;
    return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

int64_t CDemuxer::InputSize() const { return m_pFormat->pb != nullptr ? avio_size(m_pFormat->pb) : -1; }

bool CDemuxer::FindFlvTailEntry(int64_t nWindow, int64_t* pPosition) {
    std::vector<uint8_t> tail;
    const int64_t nTailStart = m_input.ReadTail(nWindow, &tail);
    if (nTailStart < 0) return false;
    const int64_t nOffset = FindFlvTagRunStart(tail.data(), tail.size());
    if (nOffset < 0) return false;
    *pPosition = nTailStart + nOffset;
    return true;
}

// ---- The analysis of the first packets ----------------------------------------

// The FLV demuxer makes a stream when the first tag of its kind arrives and
// takes the frame rate from the header's metadata, which the stream analysis
// keeps as it is. So when the header states the rate, the packets up to the
// first of each stream that the header announces tell what the analysis
// tells the file information: the streams, their first times, and (from
// FFmpeg's parser of the first key frame with the stream's parameter sets)
// the picture size, whose absence fails the analysis. Other containers, and
// files whose first packets do not tell it, are analysed in full.
bool CDemuxer::AnalyseFirstPackets() {
    if (!IsFlv() || m_nFlvHeaderFlags < 0) return false;
    const bool bAudio = (m_nFlvHeaderFlags & kFlvHasAudio) != 0;
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) return false;
    for (int n = 0; n < kMaxFirstPackets; ++n) {
        if (av_read_frame(m_pFormat.get(), packet.get()) < 0) return false;
        PacketUnref unref(packet.get());
        NotePictureSize(packet.get());
        if (FirstPacketsTellAll(bAudio)) {
            // Back to the first tag, as the analysis leaves the demuxer: the
            // packets read are read again by whoever reads next.
            m_bFirstPacketsOnly = true;
            return av_seek_frame(m_pFormat.get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0;
        }
    }
    return false;
}

// An H.264 stream with a stated frame rate and the picture size of its first
// key frame and, when the header announces audio, an audio stream, each with
// its first time. Other video codecs are left to the analysis.
bool CDemuxer::FirstPacketsTellAll(bool bAudio) const {
    bool bVideoSeen = false;
    bool bAudioSeen = false;
    for (unsigned i = 0; i < m_pFormat->nb_streams; ++i) {
        const AVStream* pStream = m_pFormat->streams[i];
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
void CDemuxer::NotePictureSize(const AVPacket* pPacket) {
    if (pPacket->stream_index < 0 || static_cast<unsigned>(pPacket->stream_index) >= m_pFormat->nb_streams) return;
    const AVStream* pStream = m_pFormat->streams[pPacket->stream_index];
    AVCodecParameters* pCodec = pStream->codecpar;
    if (pCodec->codec_id != AV_CODEC_ID_H264 || pCodec->width > 0 || (pPacket->flags & AV_PKT_FLAG_KEY) == 0) return;
    const AVCodecParserContext* pParser = av_stream_get_parser(pStream);
    if (pParser == nullptr || pParser->width <= 0 || pParser->height <= 0 || pParser->format < 0) return;
    pCodec->width = pParser->width;
    pCodec->height = pParser->height;
}

// The walk passes over no sequence header: the tags between the two key
// frames are known to hold none.
int64_t CDemuxer::FindNextFlvKeyTag(int64_t nFrom) {
    if (!IsFlv() || !m_input.IsOpen()) return -1;
    const int64_t nFound = ::FindNextFlvKeyTag(InputReader(), nFrom, m_input.DataEnd());
    if (nFound >= 0) m_videoConfigs.NoteKnown(nFrom, nFound, false);
    return nFound;
}

int64_t CDemuxer::FindPreviousFlvKeyTag(int64_t nFrom) {
    if (!IsFlv() || !m_input.IsOpen()) return -1;
    const int64_t nFound = ::FindPreviousFlvKeyTag(InputReader(), nFrom, m_input.DataEnd());
    if (nFound >= 0) m_videoConfigs.NoteKnown(nFound, nFrom, false);
    return nFound;
}

FlvByteReader CDemuxer::InputReader() {
    return [this](int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
        return m_walkReader.Read(nPosition, pBytes, nBytes);
    };
}
