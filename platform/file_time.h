// Conversions between the POSIX clock and FILETIME counts, shared by the
// files of the POSIX layer. Internal to platform/.
#pragma once

#include <time.h>

#include <cstdint>

namespace platform {

constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

// FILETIME of a POSIX time stamp; times before 1601 give 0, times beyond
// the 63-bit range give its largest value.
uint64_t FileTimeFromTimespec(const timespec& time);

// Whole seconds since 1970 of a FILETIME, rounded down (negative before
// 1970).
int64_t UnixSecondsOfFileTime(uint64_t fileTime);

}  // namespace platform
