// Windows takes both '\' and '/' as separators itself (except after a
// "\\?\" prefix, where only '\' is one), so a path reaches the file system
// as the library wrote it.
#include <windows.h>

#include <new>

#include "platform/platform.h"

namespace platform {

std::string NativePath(const char* path) {
    if (path == nullptr) return std::string();
    try {
        return std::string(path);
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

bool BackslashIsSystemSeparator() { return true; }

}  // namespace platform
