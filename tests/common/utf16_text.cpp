/*
 * Converts UTF-8 text to UTF-16 little-endian bytes after a leading FF FE byte order mark,
 * decoding each sequence by its lead byte. Code points above FFFF are split into surrogate pairs.
 */
#include "common/utf16_text.h"

#include <cstdint>

std::string Utf16Le(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload bits; for example, é (C3 A9) gives (0x03 << 6) |
        // 0x29 = 0xE9.
        uint32_t code = length == 1 ? byte : byte & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        auto put = [&out](uint32_t unit) {
            out += static_cast<char>(unit & 0xFF);
            out += static_cast<char>(unit >> 8);
        };
        // U+1F600 gives 0xD83D, then 0xDE00, each written low byte first.
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    return out;
}
