/*
 * Makes paths usable on POSIX by turning each backslash into a slash, the only separator the
 * system knows.
 */
#include <algorithm>
#include <new>

#include "platform/platform.h"

namespace platform {

std::string NativePath(const char* path) {
    if (path == nullptr) return std::string();
    try {
        std::string native(path);
        std::replace(native.begin(), native.end(), '\\', '/');
        return native;
    } catch (const std::bad_alloc&) {
        // When memory runs out, the result is an empty path instead of a thrown exception.
        return std::string();
    }
}

bool BackslashIsSystemSeparator() { return false; }

}  // namespace platform
