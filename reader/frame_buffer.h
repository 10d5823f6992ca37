// The buffer that every delivered payload is written to. It stays zeroed
// behind what the last frame wrote, so a host that reads past a frame's
// length reads zeros; a larger payload grows it, and it never shrinks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader/input/zeroed_buffer.h"

class CFrameBuffer {
public:
    CFrameBuffer() = default;
    explicit CFrameBuffer(size_t nBytes) : m_buffer(nBytes) {}

    // Zeroes what the last frame wrote.
    void Clear();
    // The buffer, grown when nBytes do not fit; nullptr when they cannot.
    uint8_t* For(size_t nBytes);
    size_t Size() const { return m_buffer.size(); }

private:
    CZeroedBuffer m_buffer;
    size_t m_nDirty = 0;  // bytes written since the buffer was last cleared
};
