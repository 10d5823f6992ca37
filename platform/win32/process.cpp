// The host executable, the tick count and the thread id from Windows.
#include <windows.h>

#include <new>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace platform {

// The wide services give the path whole, whatever the ANSI code page can
// hold of it; it is answered in UTF-8.
// GetModuleFileNameW truncates silently, so the buffer grows until the
// answer fits; the long form replaces 8.3 names a loader may have used.
std::string ExecutablePath() {
    try {
        for (DWORD capacity = 260; capacity <= 65536; capacity *= 2) {
            std::vector<wchar_t> buffer(capacity);
            const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), capacity);
            if (length == 0) return std::string();
            if (length >= capacity) continue;
            std::vector<wchar_t> longPath(capacity);
            const DWORD longLength = GetLongPathNameW(buffer.data(), longPath.data(), capacity);
            if (longLength > 0 && longLength < capacity) return Utf8FromWide(longPath.data());
            return Utf8FromWide(buffer.data());
        }
    } catch (const std::bad_alloc&) {
    }
    return std::string();
}

uint64_t TickCountMs() { return GetTickCount64(); }

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

}  // namespace platform
