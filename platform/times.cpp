/*
 * Converts among file times (100-nanosecond counts from 1601-01-01 held in uint64_t), SYSTEMTIME
 * breakdowns, Unix seconds and DOS date and time on POSIX. UTC conversions are plain arithmetic:
 * DaysFromCivil and CivilFromDays map dates to day counts from 1970, and file times are shifted by
 * kUnixEpochSeconds to meet them. Local conversions go through LocalTimeOf, so they follow the
 * process's time zone as localtime_r sees it, while LocalStandardTimeToUnix leaves the work to
 * mktime. Failures answer false, 0, -1, 1970 or a zeroed SYSTEMTIME, and out-parameters are
 * written only on success.
 */
#include <time.h>

#include <limits>

#include "platform/file_time.h"
#include "platform/platform.h"
#include "platform/standard_time_parts.h"

namespace platform {
namespace {

// The year range that IsValid accepts and that SystemTimeFromTm and FileTimeToSystemTime produce.
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;
constexpr int64_t kSecondsPerDay = 86400;
// 11644473600 / 86400 is exactly 134774 days, so shifting day counts by kUnixEpochSeconds /
// kSecondsPerDay loses nothing.
constexpr int64_t kUnixEpochSeconds = 11644473600;  // 1601-01-01 to 1970-01-01
// File times at or above 2^63 are refused, so every accepted one also fits an int64_t.
constexpr uint64_t kFileTimeLimit = 0x8000000000000000ULL;

// 1900 is not a leap year and 2000 is.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be in 1..12, as IsValid checks before calling; it indexes the table as
// month - 1.
int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days between 1970-01-01 and a date of the proleptic Gregorian calendar,
// counted in 400-year eras with March as the first month, so that the leap
// day ends a year.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // January and February count as the last months of the year before.
    year -= month <= 2 ? 1 : 0;
    // Floor division, so that years before 0 fall into the era below.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Example for 1970-01-01: year becomes 1969, era 4, yearOfEra 369, dayOfYear (153 * 10 + 2) /
    // 5 = 306, dayOfEra 134685 + 92 - 3 + 306 = 135080, and 4 * 146097 + 135080 - 719468 = 0.
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil.
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
    days += 719468;
    // 146097 days make one 400-year era; the floor keeps negative day counts in the era below.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Removes the leap days within the era, so that dividing by 365 gives a year of era in 0..399;
    // for day 0 (1970-01-01) this is (135080 - 92 + 3 - 0) / 365 = 369.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // 0 is March and 11 is February; for day 0, dayOfYear 306 gives (5 * 306 + 2) / 153 = 10,
    // month 1, day 1, year 1970.
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    *month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

// wDayOfWeek is not checked; SystemTimeToFileTime ignores it.
bool IsValid(const SYSTEMTIME& time) {
    if (time.wYear < kFirstYear || time.wYear > kLastYear) return false;
    if (time.wMonth < 1 || time.wMonth > 12) return false;
    if (time.wDay < 1 || time.wDay > DaysInMonth(time.wYear, time.wMonth)) return false;
    return time.wHour <= 23 && time.wMinute <= 59 && time.wSecond <= 59 && time.wMilliseconds <= 999;
}

// A broken-down local time as SYSTEMTIME; false outside the calendar range.
bool SystemTimeFromTm(const struct tm& local, int milliseconds, SYSTEMTIME* time) {
    // Widened first, so that tm_year + 1900 cannot overflow an int.
    const int64_t year = static_cast<int64_t>(local.tm_year) + 1900;
    if (year < kFirstYear || year > kLastYear) return false;
    time->wYear = static_cast<uint16_t>(year);
    time->wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    time->wDay = static_cast<uint16_t>(local.tm_mday);
    time->wHour = static_cast<uint16_t>(local.tm_hour);
    time->wMinute = static_cast<uint16_t>(local.tm_min);
    // A leap second (60) is folded into the last regular one.
    time->wSecond = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    // Not range-checked here: LocalTimeNow passes 0..999 and SystemTimeToLocalTime passes a
    // wMilliseconds that IsValid has already checked.
    time->wMilliseconds = static_cast<uint16_t>(milliseconds);
    return true;
}

bool LocalTimeOf(int64_t unixSeconds, struct tm* local) {
    const time_t seconds = static_cast<time_t>(unixSeconds);
    // A time_t narrower than 64 bits would truncate; the round trip refuses such values.
    if (static_cast<int64_t>(seconds) != unixSeconds) return false;
    return localtime_r(&seconds, local) != nullptr;
}

}  // namespace

uint64_t FileTimeFromTimespec(const timespec& time) {
    const int64_t seconds = static_cast<int64_t>(time.tv_sec);
    // Times before 1601 give 0, and times past the int64 range give its maximum.
    if (seconds < -kUnixEpochSeconds) return 0;
    // One second below the limit, so that adding tv_nsec / 100 (always under one second of units)
    // cannot overflow.
    const int64_t maxSeconds = std::numeric_limits<int64_t>::max() / kFileTimeUnitsPerSecond - kUnixEpochSeconds - 1;
    if (seconds > maxSeconds) return static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return static_cast<uint64_t>((seconds + kUnixEpochSeconds) * kFileTimeUnitsPerSecond + time.tv_nsec / 100);
}

int64_t UnixSecondsOfFileTime(uint64_t fileTime) {
    // Truncates to whole seconds; the file time of 1970-01-01 gives 0.
    return static_cast<int64_t>(fileTime / kFileTimeUnitsPerSecond) - kUnixEpochSeconds;
}

bool FileTimeToSystemTime(uint64_t fileTime, SYSTEMTIME* systemTime) {
    if (systemTime == nullptr || fileTime >= kFileTimeLimit) return false;
    const int64_t seconds = static_cast<int64_t>(fileTime / kFileTimeUnitsPerSecond);
    const int64_t daysSince1601 = seconds / kSecondsPerDay;
    const int64_t secondOfDay = seconds % kSecondsPerDay;
    int64_t year = 0;
    int month = 0;
    int day = 0;
    // The file time of 0 gives day -134774, which CivilFromDays turns into 1601-01-01.
    CivilFromDays(daysSince1601 - kUnixEpochSeconds / kSecondsPerDay, &year, &month, &day);
    // The year cannot fall below 1601, because the file time is unsigned.
    if (year > kLastYear) return false;
    systemTime->wYear = static_cast<uint16_t>(year);
    systemTime->wMonth = static_cast<uint16_t>(month);
    systemTime->wDayOfWeek = static_cast<uint16_t>((daysSince1601 + 1) % 7);  // 1601-01-01 was a Monday
    systemTime->wDay = static_cast<uint16_t>(day);
    systemTime->wHour = static_cast<uint16_t>(secondOfDay / 3600);
    systemTime->wMinute = static_cast<uint16_t>(secondOfDay / 60 % 60);
    systemTime->wSecond = static_cast<uint16_t>(secondOfDay % 60);
    // 10000 units per millisecond, as tv_nsec / 100 implies.
    systemTime->wMilliseconds = static_cast<uint16_t>(fileTime % kFileTimeUnitsPerSecond / 10000);
    return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME& systemTime, uint64_t* fileTime) {
    if (fileTime == nullptr || !IsValid(systemTime)) return false;
    const int64_t days =
        DaysFromCivil(systemTime.wYear, systemTime.wMonth, systemTime.wDay) + kUnixEpochSeconds / kSecondsPerDay;
    const int64_t seconds = days * kSecondsPerDay + int64_t{systemTime.wHour} * 3600 +
                            int64_t{systemTime.wMinute} * 60 + systemTime.wSecond;
    *fileTime = static_cast<uint64_t>(seconds * kFileTimeUnitsPerSecond + int64_t{systemTime.wMilliseconds} * 10000);
    return true;
}

// Milliseconds are carried over from utc because localtime_r works in whole seconds.
bool SystemTimeToLocalTime(const SYSTEMTIME& utc, SYSTEMTIME* local) {
    uint64_t fileTime = 0;
    if (local == nullptr || !SystemTimeToFileTime(utc, &fileTime)) return false;
    struct tm parts {};
    if (!LocalTimeOf(UnixSecondsOfFileTime(fileTime), &parts)) return false;
    SYSTEMTIME result{};
    if (!SystemTimeFromTm(parts, utc.wMilliseconds, &result)) return false;
    *local = result;
    return true;
}

bool FileTimeToLocalFileTime(uint64_t fileTime, uint64_t* localFileTime) {
    if (localFileTime == nullptr || fileTime >= kFileTimeLimit) return false;
    struct tm parts {};
    if (!LocalTimeOf(UnixSecondsOfFileTime(fileTime), &parts)) return false;
    // tm_gmtoff is the offset in effect at that instant, daylight saving included; an offset of
    // +3600 adds 3600 seconds' worth of units.
    const int64_t local =
        static_cast<int64_t>(fileTime) + static_cast<int64_t>(parts.tm_gmtoff) * kFileTimeUnitsPerSecond;
    // Offsets are at most a day, so this cannot overflow; it can leave the range.
    if (local < 0 || static_cast<uint64_t>(local) >= kFileTimeLimit) return false;
    *localFileTime = static_cast<uint64_t>(local);
    return true;
}

bool FileTimeToDosDateTime(uint64_t fileTime, uint16_t* dosDate, uint16_t* dosTime) {
    SYSTEMTIME time{};
    if (dosDate == nullptr || dosTime == nullptr || !FileTimeToSystemTime(fileTime, &time)) return false;
    // The DOS date holds year - 1980 in seven bits, hence 1980..2107.
    if (time.wYear < 1980 || time.wYear > 2107) return false;
    *dosDate = static_cast<uint16_t>(((time.wYear - 1980) << 9) | (time.wMonth << 5) | time.wDay);
    *dosTime = static_cast<uint16_t>((time.wHour << 11) | (time.wMinute << 5) | (time.wSecond / 2));
    return true;
}

SYSTEMTIME LocalTimeNow() {
    SYSTEMTIME result{};
    timespec now{};
    struct tm parts {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return result;
    if (localtime_r(&now.tv_sec, &parts) == nullptr) return result;
    // An all-zero SYSTEMTIME, with wYear 0, marks any failure.
    if (!SystemTimeFromTm(parts, static_cast<int>(now.tv_nsec / 1000000), &result)) return SYSTEMTIME{};
    return result;
}

int64_t UnixTimeNow() {
    timespec now{};
    // 0 on failure, the same value as the epoch itself.
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
    return static_cast<int64_t>(now.tv_sec);
}

int LocalYearOf(int64_t unixTime) {
    struct tm parts {};
    // 1970 when no local time can be had or the year would overflow an int.
    if (!LocalTimeOf(unixTime, &parts) || parts.tm_year > std::numeric_limits<int>::max() - 1900) return 1970;
    return parts.tm_year + 1900;
}

int64_t LocalStandardTimeToUnix(int year, int month, int day, int hour, int minute, int second) {
    struct tm parts {};
    if (!StandardTimeParts(year, month, day, hour, minute, second, &parts)) return -1;
    // tm_isdst = 0 makes mktime read the fields as standard time; it normalizes fields out of
    // range (month 13 becomes January of the next year) and answers -1 on failure.
    return static_cast<int64_t>(mktime(&parts));
}

}  // namespace platform
