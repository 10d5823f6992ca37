/*
 * Turns a recorder's calendar time into seconds since 1970 by plain arithmetic, with no time zone
 * applied, and reads a file's last write through the platform layer as seconds since 1970. The
 * calendar arithmetic starts each year in March, so a leap day falls at the end of a year, and
 * counts whole 400-year eras.
 */
#include "support/rec_file_time.h"

#include "platform/platform.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMonthsPerYear = 12;
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000;

int64_t FloorDivide(int64_t value, int64_t divisor) {
    // Rounds toward negative infinity where plain division truncates toward zero: -1 / 12 gives -1
    // rather than 0, and that carries month 0 back into the previous year.
    return value / divisor - ((value % divisor != 0 && value < 0) ? 1 : 0);
}

// Days from 1970-01-01 to the first of the month, proleptic Gregorian; month
// 1 to 12. Years run from March, so that the leap day ends a year.
int64_t DaysToMonthStart(int64_t year, int64_t month) {
    const int64_t marchYear = month <= 2 ? year - 1 : year;
    const int64_t era = FloorDivide(marchYear, 400);
    const int64_t yearOfEra = marchYear - era * 400;
    // The day of the March-based year on which the month starts: March gives (153*0+2)/5 = 0,
    // January (153*10+2)/5 = 306. For 1970-01-01 the era is 4, yearOfEra is 369 and dayOfEra is
    // 135080, so 4*146097 + 135080 - 719468 = 0.
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 days lie from 0000-03-01 to 1970-01-01.
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

int64_t WallClockSeconds(const SYSTEMTIME& time) {
    const int64_t monthsFromJanuary = static_cast<int64_t>(time.wMonth) - 1;
    const int64_t year = time.wYear + FloorDivide(monthsFromJanuary, kMonthsPerYear);
    // The month is brought into 1 to 12 and the carry goes into the year: wMonth 13 gives year+1
    // and month 1, and wMonth 0 gives year-1 and month 12. A day below 1 or past the month's end
    // carries through the day count the same way.
    const int64_t month = monthsFromJanuary - FloorDivide(monthsFromJanuary, kMonthsPerYear) * kMonthsPerYear + 1;
    const int64_t days = DaysToMonthStart(year, month) + static_cast<int64_t>(time.wDay) - 1;
    return days * kSecondsPerDay + static_cast<int64_t>(time.wHour) * 3600 + static_cast<int64_t>(time.wMinute) * 60 +
           time.wSecond;
}

int64_t LastWriteSeconds(const char* szPath) {
    const auto attributes = platform::ReadFileAttributes(szPath);
    // A missing file and any time at or before the epoch both answer 0, which also keeps the
    // unsigned subtraction below from wrapping.
    if (!attributes || attributes->lastWriteFileTime <= platform::kFileTimeUnixEpoch) return 0;
    // The integer division drops any part below one second.
    return static_cast<int64_t>((attributes->lastWriteFileTime - platform::kFileTimeUnixEpoch) /
                                kFileTimeUnitsPerSecond);
}
