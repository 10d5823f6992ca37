// Big-endian numbers, as FLV tags and the codecs' configuration records
// store them.
#pragma once

#include <cstddef>
#include <cstdint>

// The nBytes (at most 4) bytes at p as one number, the first the highest.
inline uint32_t ReadBigEndian(const uint8_t* p, size_t nBytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < nBytes; ++i) value = (value << 8) | p[i];
    return value;
}

inline uint32_t ReadBe24(const uint8_t* p) { return ReadBigEndian(p, 3); }
inline uint32_t ReadBe32(const uint8_t* p) { return ReadBigEndian(p, 4); }

// A 24-bit two's-complement number (FLV's composition time offsets), widened.
inline int32_t SignExtend24(uint32_t value) { return static_cast<int32_t>((value ^ 0x800000u) - 0x800000u); }
