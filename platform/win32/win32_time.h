// Conversions between FILETIME records and 64-bit counts, shared by the
// files of the Windows layer. Internal to platform/win32/.
#pragma once

#include <windows.h>

#include <cstdint>

namespace platform {

inline uint64_t CountOf(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

inline FILETIME FileTimeOf(uint64_t count) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(count & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(count >> 32);
    return time;
}

inline uint64_t SizeOf(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

}  // namespace platform
