// Opening a recording for its information only: the container's header, the
// first packets and the end of the file, where they tell what FFmpeg's
// stream analysis would; the analysis in full where they do not.
#include <string>

#include "platform/platform.h"
#include "reader/file_flv.h"

namespace {

// The flag of the FLV header that announces audio.
constexpr int kFlvHasAudio = 0x04;
// Packets read at most, from the start, for the first packet of each stream
// announced; a file that has not shown them by then is analysed in full.
constexpr int kMaxFirstPackets = 64;

}  // namespace

int CFileFLV::OpenForInfo(const char* szFileName, int nChn) {
    m_bRelativeTime = 0;
    if (szFileName == nullptr) return 1;
    Close();
    const std::string path = platform::NativePath(szFileName);
    m_pPacket.reset(av_packet_alloc());
    if (m_pPacket == nullptr || !OpenStreams(path, Analysis::FirstPackets)) return 1;
    FillFileInfo(szFileName, nChn);
    if (!m_bFirstPacketsOnly || !RateNeedsAnalysis()) return 0;
    // The frame rate is then the one the stream analysis measures.
    ResetStreams();
    if (!OpenStreams(path, Analysis::Full)) return 1;
    FillFileInfo(szFileName, nChn);
    return 0;
}

// The FLV demuxer makes a stream when the first tag of its kind arrives and
// takes the frame rate from the header's metadata, which the stream analysis
// keeps as it is. So when the header states the rate, the packets up to the
// first of each stream that the header announces tell what the analysis
// tells the file information: the streams, their first times, and (from
// FFmpeg's parser of the first key frame with the stream's parameter sets)
// the picture size, whose absence fails the analysis. Other containers, and
// files whose first packets do not tell it, are analysed in full.
bool CFileFLV::AnalyseFirstPackets() {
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
bool CFileFLV::FirstPacketsTellAll(bool bAudio) const {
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
void CFileFLV::NotePictureSize(const AVPacket* pPacket) {
    if (pPacket->stream_index < 0 || static_cast<unsigned>(pPacket->stream_index) >= m_pFormat->nb_streams) return;
    const AVStream* pStream = m_pFormat->streams[pPacket->stream_index];
    AVCodecParameters* pCodec = pStream->codecpar;
    if (pCodec->codec_id != AV_CODEC_ID_H264 || pCodec->width > 0 || (pPacket->flags & AV_PKT_FLAG_KEY) == 0) return;
    const AVCodecParserContext* pParser = av_stream_get_parser(pStream);
    if (pParser == nullptr || pParser->width <= 0 || pParser->height <= 0 || pParser->format < 0) return;
    pCodec->width = pParser->width;
    pCodec->height = pParser->height;
}

// Outside the plausible rates the video parameters fall back on the rate
// that the stream analysis measured from the packets' times.
bool CFileFLV::RateNeedsAnalysis() const {
    double dRate = 0.0;
    PacketOrStatedRate(&dRate);
    return IsImplausibleRate(dRate);
}
