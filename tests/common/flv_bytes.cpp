/*
 * Loads and stores whole FLV files as byte vectors and reads or patches single tag-header fields
 * in place. Fields are big-endian, and the timestamp's extension byte comes last.
 * FlvFirstTagOffset gives the point from which ForEachWholeFlvTag walks.
 */
#include "common/flv_bytes.h"

#include <fstream>
#include <iterator>

namespace {

constexpr size_t kFlvHeaderMinimum = 9;

}  // namespace

bool LoadFlvBytes(const std::string& path, std::vector<uint8_t>* pBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    pBytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::vector<uint8_t>& bytes = *pBytes;
    // Nine header bytes plus the first four-byte trailer, 13 in all, are the least a file may hold
    // and still count as FLV; only the signature is checked.
    return bytes.size() >= kFlvHeaderMinimum + kFlvTrailerSize && bytes[0] == 'F' && bytes[1] == 'L' && bytes[2] == 'V';
}

bool StoreFlvBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Answers the stream's state after the write; a file that could not be opened also fails here,
    // because writing to it sets the failure bit.
    return static_cast<bool>(out);
}

uint32_t FlvBe24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

// The low 24 bits come from bytes 4 to 6 and bits 24 to 31 from byte 7, so a time of 0x01020304 is
// stored as 02 03 04 01.
uint32_t FlvTagTime(const uint8_t* p) { return FlvBe24(p + 4) | (uint32_t{p[7]} << 24); }

void SetFlvTagTime(uint8_t* p, uint32_t nTime) {
    p[4] = static_cast<uint8_t>(nTime >> 16);
    p[5] = static_cast<uint8_t>(nTime >> 8);
    p[6] = static_cast<uint8_t>(nTime);
    p[7] = static_cast<uint8_t>(nTime >> 24);
}

size_t FlvFirstTagOffset(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < kFlvHeaderMinimum) return 0;
    const size_t nHeader = (size_t{bytes[5]} << 24) | (size_t{bytes[6]} << 16) | (size_t{bytes[7]} << 8) | bytes[8];
    // The header size at bytes 5 to 8 must be at least nine and must leave room for the first
    // trailer; the usual nine puts the first tag at 13.
    if (nHeader < kFlvHeaderMinimum || nHeader > bytes.size() - kFlvTrailerSize) return 0;
    return nHeader + kFlvTrailerSize;
}
