// Helpers shared by the tests of names, times and groups.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "common/scoped_time_zone.h"
#include "duruzuruz_ova.h"

// "YYYY-MM-DD HH:MM:SS" of the six fields the name parsers write.
inline std::string DateTimeText(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// All eight fields, for the last-write-time conversions that fill them all.
inline std::string FullTimeText(const SYSTEMTIME& t) {
    char text[80];
    std::snprintf(text, sizeof(text), "%s dow %u ms %u", DateTimeText(t).c_str(), t.wDayOfWeek, t.wMilliseconds);
    return text;
}

// The local calendar year of now + seconds, as the C library sees it.
inline int LocalYearIn(long long seconds) {
    const std::time_t moment = std::time(nullptr) + static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&moment, &local);
    return local.tm_year + 1900;
}
