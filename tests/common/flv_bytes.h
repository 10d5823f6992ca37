// An FLV file's bytes edited in place: every byte the edit does not touch
// (a cut last tag, the writer's trailers and stream ids) stays as the writer
// left it, which taking the file apart and joining it again would not keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kFlvTagHeaderSize = 11;
constexpr size_t kFlvTrailerSize = 4;

// The whole file; false when it cannot be read or is no FLV.
bool LoadFlvBytes(const std::string& path, std::vector<uint8_t>* pBytes);
bool StoreFlvBytes(const std::string& path, const std::vector<uint8_t>& bytes);

uint32_t FlvBe24(const uint8_t* p);
// A tag header's fields, p at its first byte.
inline int FlvTagType(const uint8_t* p) { return p[0] & 0x1F; }
inline uint32_t FlvTagDataSize(const uint8_t* p) { return FlvBe24(p + 1); }
uint32_t FlvTagTime(const uint8_t* p);
void SetFlvTagTime(uint8_t* p, uint32_t nTime);

// Where the first tag starts (after the header and the first trailer); 0 when
// the header's size runs past the bytes.
size_t FlvFirstTagOffset(const std::vector<uint8_t>& bytes);

// Calls visit(offset of the tag header) for every whole tag, in file order,
// stopping at the first one cut by the file's end.
template <typename Visit>
void ForEachWholeFlvTag(const std::vector<uint8_t>& bytes, Visit visit) {
    size_t nAt = FlvFirstTagOffset(bytes);
    if (nAt == 0) return;
    while (bytes.size() - nAt >= kFlvTagHeaderSize) {
        const size_t nSize = FlvTagDataSize(&bytes[nAt]);
        if (bytes.size() - nAt - kFlvTagHeaderSize < nSize + kFlvTrailerSize) return;
        visit(nAt);
        nAt += kFlvTagHeaderSize + nSize + kFlvTrailerSize;
    }
}
