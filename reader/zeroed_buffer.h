// A byte buffer that starts out all zeros without writing them: its memory
// comes zeroed from the allocator, so the pages of a large buffer are only
// touched when a frame is written into them (a reader's 4 MiB frame buffer
// costs an opening nothing until the frames need it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

class CZeroedBuffer {
public:
    CZeroedBuffer() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit CZeroedBuffer(size_t nSize);

    uint8_t* data() { return m_pBytes.get(); }
    size_t size() const { return m_nSize; }
    // Grows to nSize bytes, keeping the bytes held and zeros after them;
    // false (and unchanged) when the memory cannot be had.
    bool Grow(size_t nSize);

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> m_pBytes;
    size_t m_nSize = 0;
};
