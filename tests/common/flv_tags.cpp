/*
 * Splits an FLV file into its header and a list of tags, and joins such a list back into bytes.
 * Splitting keeps each tag's type byte, time, stream id and body but drops the trailers. Joining
 * writes the trailers anew from each body's size, so tags may be added, removed or resized between
 * the two calls. The file functions only wrap these two in whole-file reads and writes.
 */
#include "common/flv_tags.h"

#include <fstream>
#include <iterator>

namespace {

constexpr size_t kTagHeaderSize = 11;
constexpr size_t kTrailerSize = 4;

uint32_t ReadBe(const std::string& bytes, size_t nAt, int nBytes) {
    uint32_t value = 0;
    // Each char goes through uint8_t first, so bytes at 0x80 and above do not sign-extend into the
    // higher bits.
    for (int i = 0; i < nBytes; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[nAt + i]);
    return value;
}

void PutBe(std::string* pBytes, uint32_t value, int nBytes) {
    for (int i = nBytes - 1; i >= 0; --i) pBytes->push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

bool SplitFlvTags(const std::string& bytes, FlvTags* pFlv) {
    // The 13 bytes are the nine-byte header and the first trailer.
    if (bytes.size() < 13 || bytes.compare(0, 3, "FLV") != 0) return false;
    // The header's own size, read from bytes 5 to 8, plus the four-byte trailer after it; the
    // header string keeps both.
    const size_t nFirst = ReadBe(bytes, 5, 4) + kTrailerSize;
    if (nFirst > bytes.size()) return false;
    pFlv->header = bytes.substr(0, nFirst);
    pFlv->tags.clear();
    for (size_t nAt = nFirst; nAt < bytes.size();) {
        if (bytes.size() - nAt < kTagHeaderSize) return false;
        FlvTag tag;
        // The whole first byte is kept, flags included, and FlvTag's checks compare it with 8, 9
        // and 18 as it stands.
        tag.nType = static_cast<uint8_t>(bytes[nAt]);
        const uint32_t nSize = ReadBe(bytes, nAt + 1, 3);
        // The low 24 bits, then byte 7 as bits 24 to 31.
        tag.nTime = ReadBe(bytes, nAt + 4, 3) | (ReadBe(bytes, nAt + 7, 1) << 24);
        tag.nStreamId = ReadBe(bytes, nAt + 8, 3);
        // The size is checked against the remaining length rather than added to nAt. A tag cut off
        // by the file's end fails the whole split instead of being dropped.
        if (bytes.size() - nAt - kTagHeaderSize < nSize + kTrailerSize) return false;
        const char* pBody = bytes.data() + nAt + kTagHeaderSize;
        tag.body.assign(pBody, pBody + nSize);
        pFlv->tags.push_back(std::move(tag));
        nAt += kTagHeaderSize + nSize + kTrailerSize;
    }
    return true;
}

std::string JoinFlvTags(const FlvTags& flv) {
    std::string bytes = flv.header;
    for (const FlvTag& tag : flv.tags) {
        bytes.push_back(static_cast<char>(tag.nType));
        PutBe(&bytes, static_cast<uint32_t>(tag.body.size()), 3);
        // Only 24 bits fit the timestamp field; the top byte goes in the extension byte written
        // next.
        PutBe(&bytes, tag.nTime & 0xFFFFFF, 3);
        bytes.push_back(static_cast<char>(tag.nTime >> 24));
        PutBe(&bytes, tag.nStreamId, 3);
        bytes.append(tag.body.begin(), tag.body.end());
        // The PreviousTagSize is the body plus the 11-byte header, so a 100-byte body gives 111.
        PutBe(&bytes, static_cast<uint32_t>(tag.body.size() + kTagHeaderSize), 4);
    }
    return bytes;
}

bool ReadFlvTags(const std::string& path, FlvTags* pFlv) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The extra parentheses make this a variable holding the file's bytes rather than a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return SplitFlvTags(bytes, pFlv);
}

bool WriteFlvTags(const std::string& path, const FlvTags& flv) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string bytes = JoinFlvTags(flv);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
