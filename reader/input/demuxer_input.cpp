#include "reader/input/demuxer_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "reader/flv/big_endian.h"
#include "reader/flv/flv_tail.h"
#include "reader/input/file_source.h"

namespace {

// The blocks looked at to find where a zero-filled tail begins.
constexpr int64_t kZeroBlock = 4096;
// The search for that start stops when it is known to this precision...
constexpr int64_t kDataEndPrecision = 65536;
// ... and checks this many further blocks between there and the end.
constexpr int kZeroChecks = 8;
// Zero runs inside an FLV file's data passed over before the whole file
// counts as data.
constexpr int kMostDataEndSearches = 8;

int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

}  // namespace

bool CDemuxerInput::Open(const char* szPath) { return Open(CFileSource::Open(szPath)); }

bool CDemuxerInput::Open(std::unique_ptr<CInputSource> source) {
    Close();
    if (source == nullptr) return false;
    m_source = std::move(source);
    m_identity = m_source->Identity();
    m_nDataEnd = FindDataEnd();
    return m_nDataEnd >= 0;
}

void CDemuxerInput::Close() {
    m_source.reset();
    m_identity.reset();
    m_nPosition = 0;
    m_nBytesRead = 0;
    m_nReads = 0;
    m_nDataEnd = 0;
    m_keptTail.clear();
    m_nKeptTailStart = -1;
    m_keptHead.clear();
    m_patcher.Reset();
}

// *pBlock, when given, gets the bytes read.
bool CDemuxerInput::IsZeroBlock(int64_t nPosition, std::vector<uint8_t>* pBlock) {
    uint8_t block[kZeroBlock];
    const int64_t nRead = m_source->ReadAt(nPosition, block, sizeof block);
    if (nRead <= 0) return false;
    NoteRead(nRead);
    if (pBlock != nullptr) pBlock->assign(block, block + nRead);
    for (int64_t i = 0; i < nRead; ++i) {
        if (block[i] != 0) return false;
    }
    return true;
}

int64_t CDemuxerInput::ReadTail(int64_t nBytes, std::vector<uint8_t>* pBytes) {
    const int64_t nFrom = std::max<int64_t>(0, m_nDataEnd - nBytes);
    // What is kept already is not read again.
    const bool bKept = m_nKeptTailStart >= 0;
    const int64_t nReadEnd = bKept ? std::max(nFrom, m_nKeptTailStart) : m_nDataEnd;
    if (nFrom < nReadEnd && !ReadTailFromFile(nFrom, nReadEnd, pBytes)) return -1;
    if (nFrom >= nReadEnd) pBytes->clear();
    if (bKept) pBytes->insert(pBytes->end(), m_keptTail.begin() + (nReadEnd - m_nKeptTailStart), m_keptTail.end());
    if (nFrom < m_nKeptTailStart || !bKept) KeepTail(nFrom, *pBytes);
    return nFrom;
}

void CDemuxerInput::KeepTail(int64_t nFrom, const std::vector<uint8_t>& bytes) {
    if (m_nDataEnd - nFrom > kMaxKeptTail) return;
    m_keptTail = bytes;
    m_nKeptTailStart = nFrom;
}

bool CDemuxerInput::ReadTailFromFile(int64_t nFrom, int64_t nTo, std::vector<uint8_t>* pBytes) {
    pBytes->resize(static_cast<size_t>(nTo - nFrom));
    return ReadFully(nFrom, pBytes->data(), pBytes->size()) == pBytes->size();
}

// Reads nBytes at nPosition, as many as there are; answers how many.
size_t CDemuxerInput::ReadFully(int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
    size_t nDone = 0;
    while (nDone < nBytes) {
        const int64_t nRead = m_source->ReadAt(nPosition + static_cast<int64_t>(nDone), pBytes + nDone, nBytes - nDone);
        if (nRead <= 0) break;
        nDone += static_cast<size_t>(nRead);
        NoteRead(nRead);
    }
    return nDone;
}

size_t CDemuxerInput::ReadAt(int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
    if (m_source == nullptr || nPosition < 0 || nPosition >= m_nDataEnd) return 0;
    return ReadFully(nPosition, pBytes,
                     static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(nBytes), m_nDataEnd - nPosition)));
}

bool CDemuxerInput::ReadFileByte(int64_t nPosition, uint8_t* pByte) {
    if (m_source == nullptr || nPosition < 0 || nPosition >= m_nDataEnd) return false;
    return ReadFully(nPosition, pByte, 1) == 1;
}

size_t CDemuxerInput::ReadHead(uint8_t* pBytes, size_t nBytes) {
    nBytes = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(nBytes), m_nDataEnd));
    if (m_keptHead.size() < nBytes) {
        m_keptHead.resize(nBytes);
        m_keptHead.resize(ReadFully(0, m_keptHead.data(), nBytes));
    }
    const size_t nCopied = std::min(nBytes, m_keptHead.size());
    if (nCopied > 0) std::memcpy(pBytes, m_keptHead.data(), nCopied);
    return nCopied;
}

// Copies what the kept head or tail holds at the demuxer's position; 0 when
// neither holds anything there.
int CDemuxerInput::ReadKept(uint8_t* pBuffer, int nSize) {
    const std::vector<uint8_t>* pKept = &m_keptHead;
    int64_t nOffset = m_nPosition;
    if (nOffset >= static_cast<int64_t>(m_keptHead.size())) {
        pKept = &m_keptTail;
        nOffset = m_nKeptTailStart < 0 ? -1 : m_nPosition - m_nKeptTailStart;
    }
    if (nOffset < 0 || nOffset >= static_cast<int64_t>(pKept->size())) return 0;
    const int nCopied = static_cast<int>(std::min<int64_t>(nSize, static_cast<int64_t>(pKept->size()) - nOffset));
    std::memcpy(pBuffer, pKept->data() + nOffset, static_cast<size_t>(nCopied));
    m_nPosition += nCopied;
    return nCopied;
}

// Data comes first and zeros after it, so the start of the zeros is found by
// bisection; a few blocks between there and the end are checked to be zeros
// too, or the whole file counts as data. Zeros inside the data (silent PCM in
// 64 KB tags) can mislead the bisection: in an FLV file the data must end
// with a complete tag, and where it does not, the zeros found lie inside the
// data and the search goes on after them. Answers -1 when the size is
// unknown.
int64_t CDemuxerInput::FindDataEnd() {
    const int64_t nSize = m_source->Size();
    if (nSize < 0) return -1;
    if (nSize < 2 * kDataEndPrecision) return nSize;
    std::vector<uint8_t> lastBlock;
    if (!IsZeroBlock(nSize - kZeroBlock, &lastBlock)) {
        // The data run to the end: the block just read is its tail.
        if (lastBlock.size() == static_cast<size_t>(kZeroBlock)) {
            m_keptTail = std::move(lastBlock);
            m_nKeptTailStart = nSize - kZeroBlock;
        }
        return nSize;
    }
    uint8_t signature[3] = {};
    const bool bFlv = ReadFully(0, signature, sizeof signature) == sizeof signature && signature[0] == 'F' &&
                      signature[1] == 'L' && signature[2] == 'V';
    int64_t nData = 0;  // a position inside the data
    for (int nSearch = 0; nSearch < kMostDataEndSearches; ++nSearch) {
        int64_t nZeros = nSize - kZeroBlock;  // the start of a block of zeros
        while (nZeros - nData > kDataEndPrecision) {
            const int64_t nMiddle = (nData + (nZeros - nData) / 2) / kZeroBlock * kZeroBlock;
            if (IsZeroBlock(nMiddle)) {
                nZeros = nMiddle;
            } else {
                nData = nMiddle;
            }
        }
        for (int i = 1; i <= kZeroChecks; ++i) {
            const int64_t nCheck = (nZeros + (nSize - kZeroBlock - nZeros) / kZeroChecks * i) / kZeroBlock * kZeroBlock;
            if (!IsZeroBlock(nCheck)) return nSize;
        }
        if (!bFlv || FlvTagEndsBefore(nData, nZeros)) return nZeros;
        nData = nZeros;
        if (nSize - kZeroBlock - nData <= kDataEndPrecision) break;
    }
    return nSize;
}

// Whether the last bytes that are not zero in [nData, nZeros) end a complete
// FLV tag: its trailer (whose own last bytes may be zeros) gives a size that
// leads back to a tag header of that size.
bool CDemuxerInput::FlvTagEndsBefore(int64_t nData, int64_t nZeros) {
    std::vector<uint8_t> bytes(static_cast<size_t>(nZeros - nData));
    bytes.resize(ReadFully(nData, bytes.data(), bytes.size()));
    size_t nLast = bytes.size();
    while (nLast > 0 && bytes[nLast - 1] == 0) --nLast;
    if (nLast == 0) return false;
    constexpr size_t kTrailer = 4;
    for (size_t nEnd = nLast; nEnd < nLast + kTrailer && nEnd <= bytes.size(); ++nEnd) {
        if (nEnd < kTrailer) continue;
        if (FlvTagEndsAt(nData + static_cast<int64_t>(nEnd), ReadBe32(bytes.data() + nEnd - kTrailer))) return true;
    }
    return false;
}

// A tag header that the trailer ending at nEnd leads back to, the trailer
// counted each way the demuxer takes it.
bool CDemuxerInput::FlvTagEndsAt(int64_t nEnd, uint32_t nTrailer) {
    FlvTagSizes sizes{};
    const int nSizes = FlvTagSizesOfTrailer(nTrailer, &sizes);
    for (size_t i = 0; i < static_cast<size_t>(nSizes); ++i) {
        const int64_t nTagStart = nEnd - static_cast<int64_t>(kFlvTrailerSize) - sizes[i];
        uint8_t header[kFlvTagHeaderSize];
        if (nTagStart < 0 || ReadFully(nTagStart, header, sizeof header) != sizeof header) continue;
        if (IsFlvTagHeaderOfSize(header, sizes[i])) return true;
    }
    return false;
}

IoContextPtr CDemuxerInput::NewIoContext(int nBufferSize) {
    if (m_source == nullptr) return nullptr;
    m_nPosition = 0;
    m_patcher.Reset();
    auto* pBuffer = static_cast<unsigned char*>(av_malloc(static_cast<size_t>(nBufferSize)));
    if (pBuffer == nullptr) return nullptr;
    IoContextPtr io(avio_alloc_context(pBuffer, nBufferSize, 0, this, &CDemuxerInput::ReadPacket, nullptr,
                                       &CDemuxerInput::SeekPacket));
    if (io == nullptr) av_free(pBuffer);
    return io;
}

// Hands the demuxer the next bytes, enhanced FLV tags rewritten.
int CDemuxerInput::ReadPacket(void* pOpaque, uint8_t* pBuffer, int nSize) {
    auto* pInput = static_cast<CDemuxerInput*>(pOpaque);
    const int64_t nPosition = pInput->m_nPosition;
    const int nRead = pInput->ReadData(pBuffer, nSize);
    if (nRead > 0) pInput->m_patcher.Patch(nPosition, pBuffer, static_cast<size_t>(nRead));
    return nRead;
}

// The next bytes at the demuxer's position, as the file holds them.
int CDemuxerInput::ReadData(uint8_t* pBuffer, int nSize) {
    if (nSize <= 0) return 0;
    const int64_t nLeft = m_nDataEnd - m_nPosition;
    if (nLeft <= 0) return AVERROR_EOF;
    const int nKept = ReadKept(pBuffer, static_cast<int>(std::min<int64_t>(nSize, nLeft)));
    if (nKept > 0) return nKept;
    const size_t nWanted = static_cast<size_t>(std::min<int64_t>(nSize, nLeft));
    const int64_t nRead = m_source->ReadAt(m_nPosition, pBuffer, nWanted);
    if (nRead < 0) return AVERROR(EIO);
    if (nRead == 0) return AVERROR_EOF;
    m_nPosition += nRead;
    NoteRead(nRead);
    return static_cast<int>(nRead);
}

int64_t CDemuxerInput::SeekPacket(void* pOpaque, int64_t nOffset, int nWhence) {
    auto* pInput = static_cast<CDemuxerInput*>(pOpaque);
    if ((nWhence & AVSEEK_SIZE) != 0) {
        return pInput->m_nDataEnd;
    }
    int64_t nBase = 0;
    switch (nWhence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            nBase = pInput->m_nPosition;
            break;
        case SEEK_END:
            nBase = pInput->m_nDataEnd;
            break;
        default:
            return AVERROR(EINVAL);
    }
    // Overflow of base + offset is refused like any other position before 0.
    if ((nOffset > 0 && nBase > INT64_MAX - nOffset) || nBase + nOffset < 0) return AVERROR(EINVAL);
    // Reads are made at the position, so a seek moves nothing but it.
    const int64_t nTarget = nBase + nOffset;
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
