/*
 * Owns a byte block from the platform's zeroed-page allocator. Construction and Grow allocate it,
 * Grow moves the held bytes into a larger block, and moves hand the block over, leaving the source
 * null and sized 0.
 */
#include "reader/input/zeroed_buffer.h"

#include <cstring>
#include <new>
#include <utility>

#include "platform/platform.h"

CZeroedBuffer::CZeroedBuffer(size_t nSize) {
    if (!Grow(nSize)) throw std::bad_alloc();
}

CZeroedBuffer::~CZeroedBuffer() { platform::FreePages(m_pBytes, m_nSize); }

CZeroedBuffer::CZeroedBuffer(CZeroedBuffer&& other) noexcept
    : m_pBytes(std::exchange(other.m_pBytes, nullptr)), m_nSize(std::exchange(other.m_nSize, 0)) {}

CZeroedBuffer& CZeroedBuffer::operator=(CZeroedBuffer&& other) noexcept {
    // Without this check, moving into itself would free the pages and then keep the freed pointer.
    if (this != &other) {
        platform::FreePages(m_pBytes, m_nSize);
        m_pBytes = std::exchange(other.m_pBytes, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
    }
    return *this;
}

bool CZeroedBuffer::Grow(size_t nSize) {
    // Grow never shrinks: a size at or below the current one succeeds without allocating.
    if (nSize <= m_nSize) return true;
    auto* pBytes = static_cast<uint8_t*>(platform::AllocateZeroedPages(nSize));
    if (pBytes == nullptr) return false;
    // Bytes past the old size keep the new pages' zeros. For example, growing from 4 to 8 bytes
    // copies 4 and leaves 4 zero.
    if (m_nSize > 0) std::memcpy(pBytes, m_pBytes, m_nSize);
    platform::FreePages(m_pBytes, m_nSize);
    m_pBytes = pBytes;
    m_nSize = nSize;
    return true;
}
