#include "reader/flv/flv_tag_patcher.h"

#include <algorithm>

#include "reader/flv/big_endian.h"
#include "reader/flv/flv_enhanced.h"

void CFlvTagPatcher::Reset() {
    m_bFlv = false;
    m_bSawEnhanced = false;
    m_nChunkEnd = -1;
    m_nNextTag = -1;
    m_nHeader = 0;
    m_nPendingByte = -1;
    m_walked.fill(WalkedTag{});
    m_nWalked = 0;
}

void CFlvTagPatcher::Patch(int64_t nPosition, uint8_t* pBytes, size_t nSize) {
    if (pBytes == nullptr || nSize == 0 || nPosition < 0) return;
    if (nPosition != m_nChunkEnd || m_nNextTag < 0) FindChain(nPosition, pBytes, nSize);
    m_nChunkEnd = nPosition + static_cast<int64_t>(nSize);
    if (m_bFlv) Walk(nPosition, pBytes, nSize);
}

// Where the chain of tags goes on in a chunk that does not follow the last
// one: after the file header, at a tag walked lately, or at the first tag
// that holds up.
void CFlvTagPatcher::FindChain(int64_t nPosition, const uint8_t* pBytes, size_t nSize) {
    m_nNextTag = -1;
    m_nHeader = 0;
    m_nPendingByte = -1;
    if (nPosition == 0) {
        FindChainAtHeader(pBytes, nSize);
        return;
    }
    if (!m_bFlv || FindWalkedTag(nPosition)) return;
    for (size_t nOffset = 0; nOffset + kFlvTagHeaderSize <= nSize; ++nOffset) {
        if (IsCompleteTagAt(nPosition, pBytes, nSize, nOffset)) {
            m_nNextTag = nPosition + static_cast<int64_t>(nOffset);
            return;
        }
    }
}

void CFlvTagPatcher::FindChainAtHeader(const uint8_t* pBytes, size_t nSize) {
    std::array<uint8_t, kFlvHeaderSize> header{};
    if (nSize >= header.size()) {
        std::copy(pBytes, pBytes + header.size(), header.begin());
    } else if (m_readAt(0, header.data(), header.size()) != header.size()) {
        return;
    }
    m_bFlv = header[0] == 'F' && header[1] == 'L' && header[2] == 'V';
    if (m_bFlv) m_nNextTag = int64_t{ReadBigEndian(header.data() + 5, 4)} + static_cast<int64_t>(kFlvTrailerSize);
}

// A tag walked lately that holds the position: the chain goes on at it, or
// after it when the position lies inside it (its first body byte still to
// be rewritten when the position comes before that byte).
bool CFlvTagPatcher::FindWalkedTag(int64_t nPosition) {
    for (const WalkedTag& tag : m_walked) {
        if (tag.nStart < 0 || nPosition < tag.nStart || nPosition >= tag.nEnd) continue;
        if (nPosition == tag.nStart) {
            m_nNextTag = tag.nStart;
            return true;
        }
        m_nNextTag = tag.nEnd;
        const int64_t nFirstByte = tag.nStart + static_cast<int64_t>(kFlvTagHeaderSize);
        if (nFirstByte >= nPosition && nFirstByte < tag.nEnd - static_cast<int64_t>(kFlvTrailerSize)) {
            m_nPendingByte = nFirstByte;
            m_nPendingType = tag.nType;
        }
        return true;
    }
    return false;
}

// A tag header at nOffset whose trailer (in the chunk or, past it, in the
// file) gives its size.
bool CFlvTagPatcher::IsCompleteTagAt(int64_t nPosition, const uint8_t* pBytes, size_t nSize, size_t nOffset) {
    const uint8_t* pHeader = pBytes + nOffset;
    const uint32_t nTagSize = ReadBigEndian(pHeader + 1, 3) + static_cast<uint32_t>(kFlvTagHeaderSize);
    if (!IsFlvTagHeaderOfSize(pHeader, nTagSize)) return false;
    const size_t nTrailer = nOffset + nTagSize;
    uint8_t trailer[kFlvTrailerSize] = {};
    if (nTrailer + kFlvTrailerSize <= nSize) {
        std::copy(pBytes + nTrailer, pBytes + nTrailer + kFlvTrailerSize, trailer);
    } else if (m_readAt(nPosition + static_cast<int64_t>(nTrailer), trailer, kFlvTrailerSize) != kFlvTrailerSize) {
        return false;
    }
    return ReadBigEndian(trailer, kFlvTrailerSize) == nTagSize;
}

void CFlvTagPatcher::Walk(int64_t nPosition, uint8_t* pBytes, size_t nSize) {
    const int64_t nEnd = nPosition + static_cast<int64_t>(nSize);
    if (m_nPendingByte >= nPosition && m_nPendingByte < nEnd) {
        RewriteAt(m_nPendingByte, m_nPendingType, nPosition, pBytes, nSize);
        m_nPendingByte = -1;
    }
    while (m_nNextTag >= 0 && m_nNextTag < nEnd) {
        if (!TakeHeader(nPosition, pBytes, nSize)) return;
        const uint8_t nType = m_header[0] & 0x1F;
        const uint32_t nDataSize = ReadBigEndian(m_header.data() + 1, 3);
        const int64_t nStart = m_nNextTag;
        const int64_t nNext = nStart + static_cast<int64_t>(kFlvTagHeaderSize + nDataSize + kFlvTrailerSize);
        m_walked[m_nWalked++ % kWalkedTags] = WalkedTag{nStart, nNext, nType};
        m_nNextTag = nNext;
        m_nHeader = 0;
        if (nDataSize == 0) continue;
        const int64_t nFirstByte = nStart + static_cast<int64_t>(kFlvTagHeaderSize);
        if (nFirstByte < nEnd) {
            RewriteAt(nFirstByte, nType, nPosition, pBytes, nSize);
        } else {
            m_nPendingByte = nFirstByte;
            m_nPendingType = nType;
        }
    }
}

// Gathers the header of the tag at m_nNextTag from this chunk (after the
// part that the chunk before held); false when the chunk ends first, or
// when the header does not hold up (the chain is lost until it is found
// again).
bool CFlvTagPatcher::TakeHeader(int64_t nPosition, const uint8_t* pBytes, size_t nSize) {
    const int64_t nEnd = nPosition + static_cast<int64_t>(nSize);
    if (m_nNextTag + static_cast<int64_t>(m_nHeader) < nPosition) {
        m_nNextTag = -1;
        m_nHeader = 0;
        return false;
    }
    while (m_nHeader < m_header.size() && m_nNextTag + static_cast<int64_t>(m_nHeader) < nEnd) {
        m_header[m_nHeader] = pBytes[m_nNextTag + static_cast<int64_t>(m_nHeader) - nPosition];
        ++m_nHeader;
    }
    // The rest of the header comes with the next chunk.
    if (m_nHeader < m_header.size()) return false;
    const uint32_t nTagSize = ReadBigEndian(m_header.data() + 1, 3) + static_cast<uint32_t>(kFlvTagHeaderSize);
    if (IsFlvTagHeaderOfSize(m_header.data(), nTagSize)) return true;
    m_nNextTag = -1;
    m_nHeader = 0;
    return false;
}

void CFlvTagPatcher::RewriteAt(int64_t nFirstByte, uint8_t nType, int64_t nPosition, uint8_t* pBytes, size_t nSize) {
    const int64_t nOffset = nFirstByte - nPosition;
    if (nOffset < 0 || nOffset >= static_cast<int64_t>(nSize)) return;
    uint8_t& byte = pBytes[nOffset];
    const uint8_t nRewritten = RewriteEnhancedFirstByte(nType, byte);
    if (nRewritten == byte) return;
    byte = nRewritten;
    m_bSawEnhanced = true;
}
