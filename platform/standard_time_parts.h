// The parts of a local standard time (no daylight saving) as mktime takes
// them, for the POSIX and the Windows layer alike. Internal to platform/.
#pragma once

#include <ctime>
#include <limits>

namespace platform {

// Fills *pParts; false when year - 1900 or month - 1 would overflow tm's
// fields.
inline bool StandardTimeParts(int year, int month, int day, int hour, int minute, int second, std::tm* pParts) {
    if (year < std::numeric_limits<int>::min() + 1900 || month == std::numeric_limits<int>::min()) return false;
    *pParts = std::tm{};
    pParts->tm_year = year - 1900;
    pParts->tm_mon = month - 1;
    pParts->tm_mday = day;
    pParts->tm_hour = hour;
    pParts->tm_min = minute;
    pParts->tm_sec = second;
    pParts->tm_isdst = 0;
    return true;
}

}  // namespace platform
