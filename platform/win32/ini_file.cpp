// Profile integers as Windows itself reads them from an INI file.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

// GetPrivateProfileIntA answers an unsigned value; the cast gives back the
// sign of a negative entry, as the Windows callers read it.
int ReadIniInt(const char* path, const char* section, const char* key, int defaultValue) {
    if (path == nullptr || section == nullptr || key == nullptr || path[0] == '\0') return defaultValue;
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, path));
}

}  // namespace platform
