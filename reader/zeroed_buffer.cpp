/*
 * Grow allocates a new zeroed block with calloc and copies the old bytes into its front, so the
 * bytes past them stay zero.
 */
#include "reader/zeroed_buffer.h"

#include <cstring>
#include <new>

CZeroedBuffer::CZeroedBuffer(size_t nSize) {
    if (!Grow(nSize)) throw std::bad_alloc();
}

bool CZeroedBuffer::Grow(size_t nSize) {
    if (nSize <= m_nSize) return true;
    auto* pBytes = static_cast<uint8_t*>(std::calloc(nSize, 1));
    if (pBytes == nullptr) return false;
    if (m_nSize > 0) std::memcpy(pBytes, m_pBytes.get(), m_nSize);
    m_pBytes.reset(pBytes);
    m_nSize = nSize;
    return true;
}
