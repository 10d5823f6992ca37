// Time conversions by Windows itself: FILETIME and SYSTEMTIME, the local
// time zone of the system, MS-DOS dates, the clock.
#include <windows.h>

#include <ctime>

#include "platform/platform.h"
#include "platform/standard_time_parts.h"
#include "platform/win32/win32_time.h"

namespace platform {

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;

// The largest count the Windows conversions take (their FILETIME is signed).
constexpr uint64_t kLargestFileTime = 0x7FFFFFFFFFFFFFFFULL;

constexpr int kLastYear = 30827;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The fields Windows documents as valid (Wine's conversions take some that
// Windows refuses, such as 29 February of a common year, so they are
// checked here first). The day of week is not checked.
bool HasValidFields(const SYSTEMTIME& time) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (time.wYear < 1601 || time.wYear > kLastYear || time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1)
        return false;
    const int days = kDays[time.wMonth - 1] + (time.wMonth == 2 && IsLeapYear(time.wYear) ? 1 : 0);
    return time.wDay <= days && time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

bool FileTimeOfUnix(int64_t unixSeconds, FILETIME* time) {
    const int64_t earliest = -static_cast<int64_t>(kFileTimeUnixEpoch / kUnitsPerSecond);
    const int64_t latest = static_cast<int64_t>((kLargestFileTime - kFileTimeUnixEpoch) / kUnitsPerSecond);
    if (unixSeconds < earliest || unixSeconds > latest) return false;
    *time = FileTimeOf(static_cast<uint64_t>(unixSeconds * kUnitsPerSecond + static_cast<int64_t>(kFileTimeUnixEpoch)));
    return true;
}

}  // namespace

bool FileTimeToSystemTime(uint64_t fileTime, SYSTEMTIME* systemTime) {
    if (systemTime == nullptr || fileTime > kLargestFileTime) return false;
    const FILETIME time = FileTimeOf(fileTime);
    SYSTEMTIME result;
    if (!::FileTimeToSystemTime(&time, &result) || result.wYear > kLastYear) return false;
    *systemTime = result;
    return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME& systemTime, uint64_t* fileTime) {
    if (fileTime == nullptr || !HasValidFields(systemTime)) return false;
    FILETIME time;
    if (!::SystemTimeToFileTime(&systemTime, &time)) return false;
    *fileTime = CountOf(time);
    return true;
}

bool SystemTimeToLocalTime(const SYSTEMTIME& utc, SYSTEMTIME* local) {
    if (local == nullptr || !HasValidFields(utc)) return false;
    SYSTEMTIME result;
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &result) || !HasValidFields(result)) return false;
    *local = result;
    return true;
}

bool FileTimeToLocalFileTime(uint64_t fileTime, uint64_t* localFileTime) {
    if (localFileTime == nullptr || fileTime > kLargestFileTime) return false;
    const FILETIME time = FileTimeOf(fileTime);
    FILETIME local;
    if (!::FileTimeToLocalFileTime(&time, &local)) return false;
    *localFileTime = CountOf(local);
    return true;
}

bool FileTimeToDosDateTime(uint64_t fileTime, uint16_t* dosDate, uint16_t* dosTime) {
    if (dosDate == nullptr || dosTime == nullptr || fileTime > kLargestFileTime) return false;
    const FILETIME time = FileTimeOf(fileTime);
    SYSTEMTIME fields;
    if (!::FileTimeToSystemTime(&time, &fields) || fields.wYear < 1980 || fields.wYear > 2107) return false;
    WORD date = 0;
    WORD clock = 0;
    if (!::FileTimeToDosDateTime(&time, &date, &clock)) return false;
    *dosDate = date;
    *dosTime = clock;
    return true;
}

SYSTEMTIME LocalTimeNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
}

int64_t UnixTimeNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<int64_t>(CountOf(now)) - static_cast<int64_t>(kFileTimeUnixEpoch)) / kUnitsPerSecond;
}

int LocalYearOf(int64_t unixTime) {
    FILETIME time;
    SYSTEMTIME utc;
    SYSTEMTIME local;
    if (!FileTimeOfUnix(unixTime, &time) || !::FileTimeToSystemTime(&time, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return 1970;
    return local.wYear;
}

// The C run-time's mktime, as on other systems; it takes the zone from TZ
// when set, else from Windows.
int64_t LocalStandardTimeToUnix(int year, int month, int day, int hour, int minute, int second) {
    struct tm parts {};
    if (!StandardTimeParts(year, month, day, hour, minute, second, &parts)) return -1;
    return static_cast<int64_t>(_mktime64(&parts));
}

}  // namespace platform
