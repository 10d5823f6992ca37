// Opening and reading the container. What FLV needs beyond FFmpeg's own
// demuxer is done by the stream adapters chosen at opening
// (reader/flv/stream_adapters.h): each packet read passes them before the
// reader sees it.
#include "reader/demuxer.h"

#include <limits>

namespace {

// Refused tags of a foreign codec passed over in one read; a file made of
// nothing else ends the read instead of holding it up.
constexpr int kMaxForeignTags = 64;

// The first video and the first audio stream. A later one is no better: in
// FLV it comes from a tag whose codec differs from the stream's (a damaged
// tag, most often), and the recording's own stream would be lost to it. A
// cover picture is no video stream.
void FindStreams(const AVFormatContext* pFormat, int* pVideo, int* pAudio) {
    *pVideo = -1;
    *pAudio = -1;
    for (unsigned i = 0; i < pFormat->nb_streams; ++i) {
        const AVStream* pStream = pFormat->streams[i];
        const AVMediaType type = pStream->codecpar->codec_type;
        const bool bPicture = (pStream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if (type == AVMEDIA_TYPE_VIDEO && !bPicture && *pVideo < 0) *pVideo = static_cast<int>(i);
        if (type == AVMEDIA_TYPE_AUDIO && *pAudio < 0) *pAudio = static_cast<int>(i);
    }
}

FlvStream StreamOf(const AVFormatContext* pFormat, int nIndex) {
    if (nIndex < 0) return FlvStream{};
    const AVStream* pStream = pFormat->streams[nIndex];
    return FlvStream{nIndex, pStream->codecpar, pStream->time_base};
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
    m_adapters.Close();
    m_pPacket.reset();
    m_opening.bFirstPacketsOnly = false;
    m_opening.nStreamsAnalysed = 0;
    m_nVideoIndex = -1;
    m_nAudioIndex = -1;
    m_pFormat.reset();
}

// The demuxer reads the input through its own IO context, never by name
// (reader/format_opener.h). MPEG-4 part 2 in FLV: the FLV demuxer opens a
// new stream for every packet unless it is told the video codec, so such a
// file is opened again with the codec forced; all its video then arrives in
// one stream.
bool CDemuxer::OpenStreams(const std::string& path, Analysis analysis) {
    m_repeat.NoteSeek(-1);
    m_adapters.Close();
    m_nVideoIndex = -1;
    m_nAudioIndex = -1;
    CFormatOpener opener(&m_input, &m_pIo, &m_pFormat, &m_opening);
    if (!opener.Open(path, AV_CODEC_ID_NONE, analysis)) return false;
    if (opener.HasFlvMpeg4Video() && !opener.Open(path, AV_CODEC_ID_MPEG4, Analysis::Full)) return false;
    m_opening.nStreamsAnalysed = m_pFormat->nb_streams;
    FindStreams(m_pFormat.get(), &m_nVideoIndex, &m_nAudioIndex);
    if (m_nVideoIndex < 0) return false;
    FlvOpening opening;
    opening.video = StreamOf(m_pFormat.get(), m_nVideoIndex);
    opening.audio = StreamOf(m_pFormat.get(), m_nAudioIndex);
    opening.bFlv = IsFlv();
    opening.bSawEnhancedTag = m_input.SawEnhancedFlvTag();
    opening.nForcedVideoCodec = m_pFormat->video_codec_id;
    opening.readPacket = [this](AVPacket* pPacket) { return av_read_frame(m_pFormat.get(), pPacket); };
    opening.rewind = [this] { return Rewind(); };
    opening.readFile = [this](int64_t nPosition, uint8_t* pBytes, size_t nBytes) -> size_t {
        return nBytes == 1 && m_input.ReadFileByte(nPosition, pBytes) ? 1 : 0;
    };
    if (!m_adapters.Open(&opening)) return false;
    m_nAudioIndex = opening.audio.nIndex;
    // Nothing is read through a demuxer whose opening failed.
    if (m_pPacket == nullptr) m_pPacket.reset(av_packet_alloc());
    return m_pPacket != nullptr;
}

const AVCodecParameters* CDemuxer::Codec(int nIndex) const {
    const AVCodecParameters* pOwn = m_adapters.CodecOf(nIndex);
    return pOwn != nullptr ? pOwn : m_pFormat->streams[nIndex]->codecpar;
}

int CDemuxer::ReadPacket(AVPacket* pPacket) {
    // A read that a failure (an allocation, thrown) left unfinished may have
    // left its packet's data behind; a read into it would lose that.
    av_packet_unref(pPacket);
    if (m_repeat.TakeDue(pPacket)) {
        ++m_counts.nPacketsRead;
        m_adapters.NoteRead(pPacket->pos);
        return 0;
    }
    const int nResult = ReadFormatPacket(pPacket);
    m_repeat.NoteRead();
    return nResult;
}

// A packet that the adapters find carries no frame is passed over.
int CDemuxer::ReadFormatPacket(AVPacket* pPacket) {
    int nForeignTags = 0;
    for (;;) {
        ++m_counts.nPacketsRead;
        const int nResult = av_read_frame(m_pFormat.get(), pPacket);
        if (nResult == AVERROR_PATCHWELCOME && m_adapters.ResumeAfterRefusedTag() && ++nForeignTags < kMaxForeignTags) {
            continue;
        }
        if (nResult >= 0) m_adapters.NoteRead(pPacket->pos);
        if (nResult < 0 || m_adapters.Adapt(pPacket)) return nResult;
        av_packet_unref(pPacket);
    }
}

// Counts and tells the seek; reading then stands at nReadFrom (-1: not known).
void CDemuxer::NoteSeek(int64_t nReadFrom) {
    ++m_counts.nSeeks;
    if (m_onSeek && !m_bQuiet) m_onSeek();
    m_adapters.NoteSeek(nReadFrom);
}

int CDemuxer::Seek(int nStream, int64_t nTimestamp, int nFlags) {
    const bool bByte = nFlags == AVSEEK_FLAG_BYTE;
    if (bByte && m_repeat.SeekTo(nTimestamp)) {
        NoteSeek(nTimestamp);
        return 0;
    }
    NoteSeek(-1);
    const int nResult = av_seek_frame(m_pFormat.get(), nStream, nTimestamp, nFlags);
    m_repeat.NoteSeek(bByte && nResult >= 0 ? nTimestamp : -1);
    m_adapters.NoteSeek(bByte && nResult >= 0 ? nTimestamp : -1);
    return nResult;
}

bool CDemuxer::Rewind() {
    AVFormatContext* pFormat = m_pFormat.get();
    if (CanSeekByByte()) return Seek(m_nVideoIndex, 0, AVSEEK_FLAG_BYTE) >= 0;
    const int64_t nStart = pFormat->start_time != AV_NOPTS_VALUE ? pFormat->start_time : 0;
    NoteSeek(-1);
    m_repeat.NoteSeek(-1);
    if (avformat_seek_file(pFormat, -1, std::numeric_limits<int64_t>::min(), nStart, nStart, 0) >= 0) return true;
    if ((pFormat->iformat->flags & AVFMT_NO_BYTE_SEEK) != 0) return false;
    return Seek(m_nVideoIndex, 0, AVSEEK_FLAG_BYTE) >= 0;
}

bool CDemuxer::CanSeekByByte() const {
    const AVInputFormat* pFormat = m_pFormat->iformat;
    if ((pFormat->flags & AVFMT_NO_BYTE_SEEK) != 0) return false;
    return IsFlv() || std::string(pFormat->name) == "mpegts";
}
