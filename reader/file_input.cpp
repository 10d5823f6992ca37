#include "reader/file_input.h"

#include <cstdio>

namespace {

// Bytes the demuxer asks for at a time: a few pages.
constexpr int kIoBufferSize = 65536;

int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

}  // namespace

bool CFileInput::Open(const char* szPath) {
    Close();
    if (!m_file.Open(szPath)) return false;
    m_identity = m_file.Identity();
    return true;
}

void CFileInput::Close() {
    m_file.Close();
    m_identity.reset();
    m_nPosition = 0;
    m_nBytesRead = 0;
}

IoContextPtr CFileInput::NewIoContext() {
    if (!m_file.IsOpen() || !m_file.Seek(0)) return nullptr;
    m_nPosition = 0;
    auto* pBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (pBuffer == nullptr) return nullptr;
    IoContextPtr io(avio_alloc_context(pBuffer, kIoBufferSize, 0, this, &CFileInput::ReadPacket, nullptr,
                                       &CFileInput::SeekPacket));
    if (io == nullptr) av_free(pBuffer);
    return io;
}

int CFileInput::ReadPacket(void* pOpaque, uint8_t* pBuffer, int nSize) {
    auto* pInput = static_cast<CFileInput*>(pOpaque);
    if (nSize <= 0) return 0;
    const int64_t nRead = pInput->m_file.Read(pBuffer, static_cast<size_t>(nSize));
    if (nRead < 0) return AVERROR(EIO);
    if (nRead == 0) return AVERROR_EOF;
    pInput->m_nPosition += nRead;
    pInput->m_nBytesRead += static_cast<uint64_t>(nRead);
    return static_cast<int>(nRead);
}

int64_t CFileInput::SeekPacket(void* pOpaque, int64_t nOffset, int nWhence) {
    auto* pInput = static_cast<CFileInput*>(pOpaque);
    if ((nWhence & AVSEEK_SIZE) != 0) {
        const int64_t nSize = pInput->m_file.Size();
        return nSize >= 0 ? nSize : AVERROR(EIO);
    }
    int64_t nBase = 0;
    switch (nWhence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            nBase = pInput->m_nPosition;
            break;
        case SEEK_END:
            nBase = pInput->m_file.Size();
            if (nBase < 0) return AVERROR(EIO);
            break;
        default:
            return AVERROR(EINVAL);
    }
    // Overflow of base + offset is refused like any other position before 0.
    if ((nOffset > 0 && nBase > INT64_MAX - nOffset) || nBase + nOffset < 0) return AVERROR(EINVAL);
    const int64_t nTarget = nBase + nOffset;
    if (!pInput->m_file.Seek(nTarget)) return AVERROR(EIO);
    pInput->m_nPosition = nTarget;
    return nTarget;
}

// The callback covers the demuxer itself; nested contexts that a demuxer
// makes without passing the callback on (the concatenation demuxer does so)
// still inherit the protocol list, which here names no protocol at all.
void RefuseNestedOpens(AVFormatContext* pFormat, AVDictionary** ppOptions) {
    pFormat->io_open = &RefuseOpen;
    av_dict_set(ppOptions, "protocol_whitelist", "", 0);
}
