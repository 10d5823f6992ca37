#include "reader/frame_buffer.h"

#include <cstring>

namespace {

// No payload is ever larger than this; a bigger picture is not delivered.
constexpr size_t kMaxFrameBytes = size_t{512} * 1024 * 1024;

}  // namespace

void CFrameBuffer::Clear() {
    // Only what the last frame wrote: everything behind it is still zero.
    if (m_nDirty > 0) std::memset(m_buffer.data(), 0, m_nDirty);
    m_nDirty = 0;
}

uint8_t* CFrameBuffer::For(size_t nBytes) {
    if (nBytes > kMaxFrameBytes) return nullptr;
    if (!m_buffer.Grow(nBytes)) return nullptr;
    if (nBytes > m_nDirty) m_nDirty = nBytes;
    return m_buffer.data();
}
