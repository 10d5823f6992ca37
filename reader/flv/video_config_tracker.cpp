#include "reader/flv/video_config_tracker.h"

#include "reader/flv/flv_enhanced.h"
#include "reader/flv/flv_enhanced_codecs.h"
#include "reader/flv/flv_format.h"
#include "reader/flv/flv_hevc_packet.h"

namespace {

// Tags walked back at most from a packet to its sequence header: a minute
// of video at 4 fps, or 10 s at 25 fps with audio.
constexpr int kMaxTagsToSequenceHeader = 512;

}  // namespace

bool CVideoConfigTracker::Open(FlvOpening* pOpening) {
    m_bFlv = pOpening->bFlv;
    m_nVideoIndex = pOpening->video.nIndex;
    m_pVideoCodec = pOpening->video.pCodec;
    m_bPlainVideo = !pOpening->bHevcTags && pOpening->nVideoFourCc == 0;
    m_headerKind = FlvHeaderKind{};
    const AVCodecID nVideoCodec = m_pVideoCodec->codec_id;
    if (m_bFlv && pOpening->nVideoFourCc != 0) {
        if (nVideoCodec == AV_CODEC_ID_H264 || nVideoCodec == AV_CODEC_ID_HEVC) {
            m_headerKind.nFourCc = pOpening->nVideoFourCc;
        }
    } else if (m_bFlv && pOpening->bHevcTags) {
        m_headerKind.nCodec = kFlvCodecH265;
    } else if (m_bFlv && nVideoCodec == AV_CODEC_ID_H264) {
        m_headerKind.nCodec = kFlvCodecH264;
    }
    const uint8_t* pRecord = m_pVideoCodec->extradata;
    const size_t nSize = m_pVideoCodec->extradata_size > 0 ? static_cast<size_t>(m_pVideoCodec->extradata_size) : 0;
    int nLengthSize = 0;
    const bool bAvc = nVideoCodec == AV_CODEC_ID_H264 && CheckAvcConfigRecord(pRecord, nSize, &nLengthSize);
    const bool bHevc = nVideoCodec == AV_CODEC_ID_HEVC && CheckHevcConfigRecord(pRecord, nSize, &nLengthSize);
    if (bAvc || bHevc) {
        m_history.Reset(pRecord, nSize, nLengthSize);
    } else {
        m_history.Reset(nullptr, 0, 0);
    }
    // Reading starts at the start of the file (the packets the analysis
    // read come first).
    m_nReadFrom = 0;
    m_bReadFromSeek = false;
    return true;
}

void CVideoConfigTracker::Close() {
    m_history.Reset(nullptr, 0, 0);
    m_headerKind = FlvHeaderKind{};
    m_bPlainVideo = false;
    m_pVideoCodec = nullptr;
    m_nReadFrom = -1;
}

// A further AVC sequence header, as FFmpeg's FLV demuxer hands it on with
// the next video packet. In FLV, that packet may lie elsewhere than after
// the header (a seek came between): the record is taken only when the tags
// before the packet show the header.
bool CVideoConfigTracker::Adapt(AVPacket* pPacket) {
    if (pPacket->stream_index != m_nVideoIndex) return true;
    size_t nSize = 0;
    const uint8_t* pRecord = av_packet_get_side_data(pPacket, AV_PKT_DATA_NEW_EXTRADATA, &nSize);
    int nLengthSize = 0;
    if (pRecord == nullptr || pPacket->pos < 0 || m_history.Holds(pPacket->pos, pRecord, nSize)) return true;
    if (m_pVideoCodec->codec_id != AV_CODEC_ID_H264 || !CheckAvcConfigRecord(pRecord, nSize, &nLengthSize)) {
        return true;
    }
    if (m_bFlv && !FlvSequenceHeaderBefore(m_readAt, pPacket->pos, m_headerKind, pRecord, nSize)) return true;
    m_history.Note(pPacket->pos, pRecord, nSize, nLengthSize);
    return true;
}

// The tags from where reading started to the packet read are known. Where
// a seek started it, the configuration there is settled first: the tags
// before it were passed over.
void CVideoConfigTracker::NoteRead(int64_t nPosition) {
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
    m_history.NoteKnown(m_nReadFrom, nPosition, !m_bReadFromSeek || m_nReadFrom == 0);
    m_bReadFromSeek = false;
    m_nReadFrom = nPosition;
}

void CVideoConfigTracker::NoteSeek(int64_t nPosition) {
    m_nReadFrom = nPosition;
    m_bReadFromSeek = true;
}

int CVideoConfigTracker::LengthSizeAt(const AVPacket* pPacket, int nFirst) const {
    const CVideoConfigHistory::ConfigPtr config = m_history.At(pPacket->pos);
    return config != nullptr && config->nLengthSize > 0 ? config->nLengthSize : nFirst;
}

CVideoConfigHistory::ConfigPtr CVideoConfigTracker::ConfigFor(const AVPacket* pPacket) {
    SettleAt(pPacket->pos);
    return m_history.At(pPacket->pos);
}

// Where the tags right before nPosition are not known, they are walked back;
// where they lie in a stretch that a seek started, the tags before that
// stretch are (each walk joins it to what lies before, a few at most).
void CVideoConfigTracker::SettleAt(int64_t nPosition) {
    constexpr int kMaxWalks = 4;
    if ((m_headerKind.nCodec == 0 && m_headerKind.nFourCc == 0) || nPosition <= 0) return;
    if (!m_history.IsKnown(nPosition - 1)) FindHeaderBefore(nPosition);
    int64_t nStart = 0;
    for (int n = 0; n < kMaxWalks && m_history.FindUnsettledStart(nPosition - 1, &nStart); ++n) {
        if (nStart <= 0) return;
        FindHeaderBefore(nStart);
    }
}

// The header found is noted, and the stretch walked is known, whatever the
// walk found: a later walk into it ends there at once.
void CVideoConfigTracker::FindHeaderBefore(int64_t nPosition) {
    int64_t nReached = nPosition;
    std::vector<uint8_t> record;
    int nLengthSize = 0;
    const FlvHeaderWalk walk = WalkBackToSequenceHeader(
        m_readAt, nPosition, m_headerKind, kMaxTagsToSequenceHeader, CVideoConfigHistory::kMaxRecordSize,
        [this](int64_t nTag) { return m_history.IsKnown(nTag); }, &nReached, &record);
    if (walk == FlvHeaderWalk::Found && CheckRecord(record, &nLengthSize)) {
        m_history.Note(nReached, record.data(), record.size(), nLengthSize);
    }
    // A walk that did not find out is not made again: the last header known
    // before the packet stands.
    m_history.NoteKnown(nReached, nPosition, walk != FlvHeaderWalk::Reached);
}

// A record that holds up for the video's codec.
bool CVideoConfigTracker::CheckRecord(const std::vector<uint8_t>& record, int* pLengthSize) const {
    if (m_headerKind.nFourCc != 0) {
        const AVCodecID nCodec = FlvExVideoCodec(m_headerKind.nFourCc, record, pLengthSize);
        return nCodec == AV_CODEC_ID_H264 || nCodec == AV_CODEC_ID_HEVC;
    }
    return m_headerKind.nCodec == kFlvCodecH265 ? CheckHevcConfigRecord(record.data(), record.size(), pLengthSize)
                                                : CheckAvcConfigRecord(record.data(), record.size(), pLengthSize);
}
