// Profile integers as Windows itself reads them from an INI file of the
// library's own, named in UTF-8 and read through the wide service.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace platform {

// GetPrivateProfileIntW answers an unsigned value; the cast gives back the
// sign of a negative entry, as the Windows callers read it.
int ReadIniInt(const char* path, const char* section, const char* key, int defaultValue) {
    if (path == nullptr || section == nullptr || key == nullptr || path[0] == '\0') return defaultValue;
    std::wstring widePath;
    std::wstring wideSection;
    std::wstring wideKey;
    if (!WideFromUtf8(path, &widePath) || !WideFromUtf8(section, &wideSection) || !WideFromUtf8(key, &wideKey))
        return defaultValue;
    return static_cast<int>(
        GetPrivateProfileIntW(wideSection.c_str(), wideKey.c_str(), defaultValue, widePath.c_str()));
}

}  // namespace platform
