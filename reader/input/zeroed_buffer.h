// A byte buffer that starts out all zeros without writing them: its pages
// come zeroed from the system and are backed only once a frame is written
// into them, so a reader's 4 MiB frame buffer costs an opening nothing until
// the frames need it, and never touches the C library's heap.
#pragma once

#include <cstddef>
#include <cstdint>

class CZeroedBuffer {
public:
    CZeroedBuffer() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit CZeroedBuffer(size_t nSize);
    ~CZeroedBuffer();
    CZeroedBuffer(CZeroedBuffer&& other) noexcept;
    CZeroedBuffer& operator=(CZeroedBuffer&& other) noexcept;
    CZeroedBuffer(const CZeroedBuffer&) = delete;
    CZeroedBuffer& operator=(const CZeroedBuffer&) = delete;

    uint8_t* data() { return m_pBytes; }
    size_t size() const { return m_nSize; }
    // Grows to nSize bytes, keeping the bytes held and zeros after them;
    // false (and unchanged) when the memory cannot be had.
    bool Grow(size_t nSize);

private:
    uint8_t* m_pBytes = nullptr;
    size_t m_nSize = 0;
};
