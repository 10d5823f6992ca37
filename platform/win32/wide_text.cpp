/*
 * Converts text between UTF-8 and the UTF-16 of Windows wide-character calls in two passes: a call
 * without a buffer gives the length including the terminating zero, a second call fills a buffer
 * of that length, and the zero is then cut off. Input that is not valid in its encoding fails the
 * first pass.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <new>

namespace platform {

bool WideFromUtf8(const char* text, std::wstring* wide) {
    if (text == nullptr || wide == nullptr) return false;
    // The length with the terminating zero; 0 for text that is not UTF-8.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0) return false;
    try {
        wide->assign(static_cast<size_t>(length), L'\0');
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide->data(), length) != length) return false;
    // For "ab" the length is 3, so the result keeps 2 units.
    wide->resize(static_cast<size_t>(length) - 1);
    return true;
}

std::string Utf8FromWide(const wchar_t* text) {
    if (text == nullptr) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    try {
        std::string narrow(static_cast<size_t>(length), '\0');
        if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, narrow.data(), length, nullptr, nullptr) !=
            length)
            return std::string();
        narrow.resize(static_cast<size_t>(length) - 1);
        return narrow;
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

}  // namespace platform
