// UTF-8 to and from the UTF-16 of Windows' wide-character services, for the
// library's own files. Internal to platform/win32/.
#pragma once

#include <string>

namespace platform {

// text as UTF-16; false when it is not valid UTF-8 or memory runs out.
bool WideFromUtf8(const char* text, std::wstring* wide);

// text as UTF-8; empty when it holds a lone surrogate or memory runs out.
std::string Utf8FromWide(const wchar_t* text);

}  // namespace platform
