#include "reader/flv/stream_adapters.h"

CStreamAdapters::CStreamAdapters(FlvByteReader readAt)
    : m_walkReader(std::move(readAt)), m_configs(Reader()), m_hevc(&m_configs), m_enhanced(&m_configs) {}

FlvByteReader CStreamAdapters::Reader() {
    return [this](int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
        return m_walkReader.Read(nPosition, pBytes, nBytes);
    };
}

// The forced codec is FFmpeg's stream's own; codec 12 and the enhanced
// streams give the video its codec; the configurations follow from the
// codec; the clock knows the streams that remain.
bool CStreamAdapters::Open(FlvOpening* pOpening) {
    Close();
    m_bFlv = pOpening->bFlv;
    CStreamAdapter* const opening[] = {&m_mpeg4, &m_hevc, &m_enhanced, &m_configs, &m_clock};
    for (CStreamAdapter* pAdapter : opening) {
        if (!pAdapter->Open(pOpening)) return false;
    }
    CStreamAdapter* const reading[] = {&m_clock, &m_hevc, &m_enhanced, &m_mpeg4, &m_configs};
    for (CStreamAdapter* pAdapter : reading) {
        if (pAdapter->Adapts()) m_chain.push_back(pAdapter);
    }
    return true;
}

void CStreamAdapters::Close() {
    m_chain.clear();
    m_walkReader.Forget();
    m_configs.Close();
    m_hevc.Forget();
    m_enhanced.Forget();
    m_clock.Forget();
    m_bFlv = false;
}

bool CStreamAdapters::Adapt(AVPacket* pPacket) {
    for (CStreamAdapter* pAdapter : m_chain) {
        if (!pAdapter->Adapt(pPacket)) return false;
    }
    return true;
}

bool CStreamAdapters::ResumeAfterRefusedTag() {
    for (CStreamAdapter* pAdapter : m_chain) {
        if (pAdapter->ResumeAfterRefusedTag()) return true;
    }
    return false;
}

const AVCodecParameters* CStreamAdapters::CodecOf(int nStream) const {
    if (!m_enhanced.Adapts() || nStream < 0) return nullptr;
    // The streams the enhanced adapter took on are those of its codecs.
    return m_enhanced.CodecOfStream(nStream);
}

bool CStreamAdapters::IsRejected(const AVPacket* pPacket) const {
    return (m_hevc.Adapts() || m_enhanced.AdaptsVideo()) && (pPacket->flags & AV_PKT_FLAG_CORRUPT) != 0;
}

void CStreamAdapters::NoteCodedSize(const AVCodecContext* pDecoder) {
    AVCodecParameters* pVideo = m_enhanced.VideoCodec();
    if (pVideo == nullptr && m_hevc.Adapts()) pVideo = m_hevc.VideoCodec();
    if (pVideo == nullptr || pDecoder == nullptr || (pVideo->width > 0 && pVideo->height > 0)) return;
    pVideo->width = pDecoder->width;
    pVideo->height = pDecoder->height;
}

// The walk passes over no sequence header: the tags between the two key
// frames are known to hold none.
int64_t CStreamAdapters::FindNextKeyTag(int64_t nFrom, int64_t nDataEnd) {
    if (!m_bFlv) return -1;
    const int64_t nFound = FindNextFlvKeyTag(Reader(), nFrom, nDataEnd);
    if (nFound >= 0) m_configs.NoteWalked(nFrom, nFound);
    return nFound;
}

int64_t CStreamAdapters::FindPreviousKeyTag(int64_t nFrom, int64_t nDataEnd) {
    if (!m_bFlv) return -1;
    const int64_t nFound = FindPreviousFlvKeyTag(Reader(), nFrom, nDataEnd);
    if (nFound >= 0) m_configs.NoteWalked(nFound, nFrom);
    return nFound;
}
