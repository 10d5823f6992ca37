// A SYSTEMTIME from its calendar fields, for tables of test cases.
#pragma once

#include <cstdint>

#include "duruzuruz_ova.h"

// Fields are cast to 16 bits with no range check: month 13 or day 0 pass through unchanged, and
// values above 65535 wrap. Unset fields, wDayOfWeek among them, stay 0.
inline SYSTEMTIME MakeTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                           int milliseconds = 0) {
    SYSTEMTIME time{};
    time.wYear = static_cast<uint16_t>(year);
    time.wMonth = static_cast<uint16_t>(month);
    time.wDay = static_cast<uint16_t>(day);
    time.wHour = static_cast<uint16_t>(hour);
    time.wMinute = static_cast<uint16_t>(minute);
    time.wSecond = static_cast<uint16_t>(second);
    time.wMilliseconds = static_cast<uint16_t>(milliseconds);
    return time;
}
