// The host executable, the tick count and the thread id from Windows.
#include <windows.h>

#include <new>
#include <vector>

#include "platform/platform.h"

namespace platform {

// GetModuleFileNameA truncates silently, so the buffer grows until the
// answer fits; the long form replaces 8.3 names a loader may have used.
std::string ExecutablePath() {
    try {
        for (DWORD capacity = 260; capacity <= 65536; capacity *= 2) {
            std::vector<char> buffer(capacity);
            const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), capacity);
            if (length == 0) return std::string();
            if (length >= capacity) continue;
            std::vector<char> longPath(capacity);
            const DWORD longLength = GetLongPathNameA(buffer.data(), longPath.data(), capacity);
            if (longLength > 0 && longLength < capacity) return std::string(longPath.data(), longLength);
            return std::string(buffer.data(), length);
        }
    } catch (const std::bad_alloc&) {
    }
    return std::string();
}

uint64_t TickCountMs() { return GetTickCount64(); }

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

}  // namespace platform
