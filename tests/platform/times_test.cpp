/*
 * Tests the platform's conversions between file times (100-nanosecond units counted from
 * 1601-01-01 UTC), SYSTEMTIME calendar fields, local time, MS-DOS packed dates and Unix seconds.
 * Known points, plus a sweep checked against gmtime_r, fix the UTC calendar, and listed invalid
 * fields must be refused. ScopedTimeZone switches the process zone, so local results are checked
 * for UTC, Europe/Berlin and a fixed zone west of Greenwich. Times are compared as text from Text,
 * which prints every field, so a mismatch shows which field differs.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "common/scoped_time_zone.h"
#include "common/system_time.h"
#include "platform/platform.h"

namespace {

// One tick is 100 ns, so a second has ten million.
constexpr uint64_t kUnitsPerSecond = 10000000;
constexpr uint64_t kUnitsPerDay = 86400 * kUnitsPerSecond;

// Uses signed arithmetic so that negative seconds, before 1970, land below kFileTimeUnixEpoch. For
// example, the sweep's first value, -11644473600, lands at 1601-01-01.
uint64_t FileTimeOfUnix(int64_t seconds) {
    return static_cast<uint64_t>(static_cast<int64_t>(platform::kFileTimeUnixEpoch) +
                                 seconds * static_cast<int64_t>(kUnitsPerSecond));
}

std::string Text(const SYSTEMTIME& t) {
    // %05u pads the year to five digits, leaving room for 30827. The day of week is printed too,
    // so it is compared along with the rest.
    char text[64];
    std::snprintf(text, sizeof text, "%05u-%02u-%02u %02u:%02u:%02u.%03u dow%u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
    return text;
}

// Returns a copy of t with only the day of week replaced, so expected values can carry the day
// that the conversions fill in.
SYSTEMTIME WithDayOfWeek(SYSTEMTIME t, int dayOfWeek) {
    t.wDayOfWeek = static_cast<uint16_t>(dayOfWeek);
    return t;
}

// ---- FILETIME and SYSTEMTIME ----------------------------------------------

struct KnownTime {
    uint64_t fileTime;
    SYSTEMTIME time;  // with its day of week (0 = Sunday)
};

class KnownTimes : public ::testing::TestWithParam<KnownTime> {};

TEST_P(KnownTimes, ConvertBothWays) {
    const KnownTime& k = GetParam();
    SYSTEMTIME time{};
    ASSERT_TRUE(platform::FileTimeToSystemTime(k.fileTime, &time));
    EXPECT_EQ(Text(k.time), Text(time));
    uint64_t fileTime = 0;
    ASSERT_TRUE(platform::SystemTimeToFileTime(k.time, &fileTime));
    EXPECT_EQ(k.fileTime, fileTime);
}

// The rows cover the first instant of the range, the Unix epoch, a leap day with milliseconds, and
// the last millisecond before 30828. 116444736000000000 is 11644473600 seconds times 10,000,000.
INSTANTIATE_TEST_SUITE_P(
    Calendar, KnownTimes,
    ::testing::Values(KnownTime{0, WithDayOfWeek(MakeTime(1601, 1, 1), 1)},
                      KnownTime{116444736000000000ULL, WithDayOfWeek(MakeTime(1970, 1, 1), 4)},
                      KnownTime{125963012967890000ULL, WithDayOfWeek(MakeTime(2000, 2, 29, 12, 34, 56, 789), 2)},
                      KnownTime{9223149887999990000ULL, WithDayOfWeek(MakeTime(30827, 12, 31, 23, 59, 59, 999), 5)}));

// gmtime_r is an independent reference for every day from 1601 to 2400.
TEST(FileTimeToSystemTime, AgreesWithGmtimeOverCenturies) {
    // Each step of 86400 + 3607 seconds moves one day plus 1 h 0 min 7 s, so the time of day
    // drifts from step to step as the sweep runs from 1601-01-01 up to 2400-01-01.
    for (int64_t seconds = -11644473600LL; seconds < 13569465600LL; seconds += 86400 + 3607) {
        time_t t = static_cast<time_t>(seconds);
        struct tm expected {};
        ASSERT_NE(nullptr, gmtime_r(&t, &expected));
        SYSTEMTIME time{};
        // 4567890 ticks is 0.456789 s, so the milliseconds field must read 456. Converting back
        // drops the sub-millisecond part and gives 4560000.
        ASSERT_TRUE(platform::FileTimeToSystemTime(FileTimeOfUnix(seconds) + 4567890, &time));
        const SYSTEMTIME want = WithDayOfWeek(MakeTime(expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday,
                                                       expected.tm_hour, expected.tm_min, expected.tm_sec, 456),
                                              expected.tm_wday);
        if (std::memcmp(&want, &time, sizeof want) != 0)
            FAIL() << seconds << ": " << Text(want) << " vs " << Text(time);
        uint64_t back = 0;
        ASSERT_TRUE(platform::SystemTimeToFileTime(time, &back));
        ASSERT_EQ(FileTimeOfUnix(seconds) + 4560000, back);
    }
}

TEST(FileTimeToSystemTime, FailsBeyondTheCalendar) {
    SYSTEMTIME time{};
    EXPECT_FALSE(platform::FileTimeToSystemTime(9223149888000000000ULL, &time));  // 30828-01-01
    // Larger values fail too, including those with the top bit set, and a null output pointer is
    // refused.
    EXPECT_FALSE(platform::FileTimeToSystemTime(0x7FFFFFFFFFFFFFFFULL, &time));
    EXPECT_FALSE(platform::FileTimeToSystemTime(0x8000000000000000ULL, &time));
    EXPECT_FALSE(platform::FileTimeToSystemTime(UINT64_MAX, &time));
    EXPECT_FALSE(platform::FileTimeToSystemTime(0, nullptr));
}

class InvalidSystemTimes : public ::testing::TestWithParam<SYSTEMTIME> {};

TEST_P(InvalidSystemTimes, AreRefused) {
    // 12345 is a marker: a refused time must leave the output untouched.
    uint64_t fileTime = 12345;
    EXPECT_FALSE(platform::SystemTimeToFileTime(GetParam(), &fileTime)) << Text(GetParam());
    EXPECT_EQ(12345u, fileTime);
    SYSTEMTIME local{};
    // In UTC, local time equals UTC, so the local conversion must refuse the same fields.
    ScopedTimeZone zone("UTC");
    EXPECT_FALSE(platform::SystemTimeToLocalTime(GetParam(), &local));
}

// The rows are: one millisecond before 1601, the first day of 30828, year 0, months 0 and 13, days
// 0 and 32, 29 February in 2021 and in 1900 (a century year not divisible by 400), 31 April, hour
// 24, minute 60, second 60 and millisecond 1000.
INSTANTIATE_TEST_SUITE_P(Fields, InvalidSystemTimes,
                         ::testing::Values(MakeTime(1600, 12, 31, 23, 59, 59, 999), MakeTime(30828, 1, 1),
                                           MakeTime(0, 1, 1), MakeTime(2020, 0, 1), MakeTime(2020, 13, 1),
                                           MakeTime(2020, 1, 0), MakeTime(2020, 1, 32), MakeTime(2021, 2, 29),
                                           MakeTime(1900, 2, 29), MakeTime(2020, 4, 31), MakeTime(2020, 1, 1, 24),
                                           MakeTime(2020, 1, 1, 0, 60), MakeTime(2020, 1, 1, 0, 0, 60),
                                           MakeTime(2020, 1, 1, 0, 0, 0, 1000)));

TEST(SystemTimeToFileTime, IgnoresTheDayOfWeekAndTakesLeapDays) {
    uint64_t a = 0;
    uint64_t b = 0;
    // 2000-02-29 is a Tuesday, yet the row claims day 6 and still converts. The next day comes
    // exactly kUnitsPerDay later because 2000 is a leap year.
    ASSERT_TRUE(platform::SystemTimeToFileTime(WithDayOfWeek(MakeTime(2000, 2, 29), 6), &a));
    ASSERT_TRUE(platform::SystemTimeToFileTime(MakeTime(2000, 3, 1), &b));
    EXPECT_EQ(kUnitsPerDay, b - a);
    EXPECT_FALSE(platform::SystemTimeToFileTime(MakeTime(2000, 3, 1), nullptr));
}

// ---- Local time ----------------------------------------------------------

TEST(LocalTime, UtcZoneChangesNothing) {
    ScopedTimeZone zone("UTC");
    SYSTEMTIME local{};
    ASSERT_TRUE(platform::SystemTimeToLocalTime(MakeTime(2023, 7, 15, 12, 0, 0, 250), &local));
    EXPECT_EQ(Text(WithDayOfWeek(MakeTime(2023, 7, 15, 12, 0, 0, 250), 6)), Text(local));
    uint64_t localFileTime = 0;
    // 1689422400 is 2023-07-15 12:00 UTC, and under UTC the local file time equals it.
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(FileTimeOfUnix(1689422400), &localFileTime));
    EXPECT_EQ(FileTimeOfUnix(1689422400), localFileTime);
}

struct ZoneCase {
    SYSTEMTIME utc;
    SYSTEMTIME local;  // with its day of week
};

class BerlinLocalTime : public ::testing::TestWithParam<ZoneCase> {};

// Europe/Berlin is UTC+1 in winter and UTC+2 in summer. c.local is checked directly, then reused
// through SystemTimeToFileTime as the expected local file time.
TEST_P(BerlinLocalTime, FollowsDaylightSaving) {
    ScopedTimeZone zone("Europe/Berlin");
    const ZoneCase& c = GetParam();
    SYSTEMTIME local{};
    ASSERT_TRUE(platform::SystemTimeToLocalTime(c.utc, &local));
    EXPECT_EQ(Text(c.local), Text(local));

    // The file-time form shifts by the same offset.
    uint64_t utcFileTime = 0;
    uint64_t localFileTime = 0;
    uint64_t expected = 0;
    ASSERT_TRUE(platform::SystemTimeToFileTime(c.utc, &utcFileTime));
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(utcFileTime, &localFileTime));
    ASSERT_TRUE(platform::SystemTimeToFileTime(c.local, &expected));
    EXPECT_EQ(expected, localFileTime);
}

// On 2023-03-26 the local clock jumps from 01:59:59 to 03:00. On 2023-10-29 it goes from 02:59:59
// back to 02:00, so local 02:xx occurs twice that day. Starting each case from UTC keeps it
// unambiguous.
INSTANTIATE_TEST_SUITE_P(
    Offsets, BerlinLocalTime,
    ::testing::Values(
        ZoneCase{MakeTime(2023, 1, 15, 12, 0, 0, 250), WithDayOfWeek(MakeTime(2023, 1, 15, 13, 0, 0, 250), 0)},
        ZoneCase{MakeTime(2023, 7, 15, 12, 0, 0, 999), WithDayOfWeek(MakeTime(2023, 7, 15, 14, 0, 0, 999), 6)},
        // Spring forward at 01:00 UTC, fall back at 01:00 UTC.
        ZoneCase{MakeTime(2023, 3, 26, 0, 59, 59), WithDayOfWeek(MakeTime(2023, 3, 26, 1, 59, 59), 0)},
        ZoneCase{MakeTime(2023, 3, 26, 1, 0, 0), WithDayOfWeek(MakeTime(2023, 3, 26, 3, 0, 0), 0)},
        ZoneCase{MakeTime(2023, 10, 29, 0, 59, 59), WithDayOfWeek(MakeTime(2023, 10, 29, 2, 59, 59), 0)},
        ZoneCase{MakeTime(2023, 10, 29, 1, 0, 0), WithDayOfWeek(MakeTime(2023, 10, 29, 2, 0, 0), 0)},
        // The evening of New Year's Eve is already the next year.
        ZoneCase{MakeTime(2022, 12, 31, 23, 30), WithDayOfWeek(MakeTime(2023, 1, 1, 0, 30), 0)}));

TEST(LocalTime, FailsWhereTheLocalTimeLeavesTheCalendar) {
    // West of Greenwich the first instant of 1601 is still 1600 locally.
    ScopedTimeZone zone("EST5");
    SYSTEMTIME local{};
    // EST5 is five hours behind UTC with no daylight saving. So 02:00 UTC on 1601-01-01 is 21:00
    // on the last day of 1600 and is refused, while 06:00 UTC becomes 01:00 on Monday 1601-01-01.
    EXPECT_FALSE(platform::SystemTimeToLocalTime(MakeTime(1601, 1, 1, 2), &local));
    uint64_t localFileTime = 0;
    // File time 0 moved five hours back would be negative, and a value with the top bit set is
    // refused as well.
    EXPECT_FALSE(platform::FileTimeToLocalFileTime(0, &localFileTime));
    EXPECT_FALSE(platform::FileTimeToLocalFileTime(0x8000000000000000ULL, &localFileTime));
    EXPECT_FALSE(platform::FileTimeToLocalFileTime(0, nullptr));
    ASSERT_TRUE(platform::SystemTimeToLocalTime(MakeTime(1601, 1, 1, 6), &local));
    EXPECT_EQ(Text(WithDayOfWeek(MakeTime(1601, 1, 1, 1), 1)), Text(local));
    EXPECT_FALSE(platform::SystemTimeToLocalTime(MakeTime(2020, 1, 1), nullptr));
}

// ---- MS-DOS date and time ----------------------------------------------------

struct DosCase {
    SYSTEMTIME time;
    uint16_t date;
    uint16_t dosTime;
};

class DosDateTimes : public ::testing::TestWithParam<DosCase> {};

TEST_P(DosDateTimes, PackFields) {
    uint64_t fileTime = 0;
    ASSERT_TRUE(platform::SystemTimeToFileTime(GetParam().time, &fileTime));
    uint16_t date = 0;
    uint16_t time = 0;
    ASSERT_TRUE(platform::FileTimeToDosDateTime(fileTime, &date, &time));
    EXPECT_EQ(GetParam().date, date);
    EXPECT_EQ(GetParam().dosTime, time);
}

// The date packs year minus 1980 in bits 9-15, the month in bits 5-8 and the day in bits 0-4. The
// time packs the hour in bits 11-15, the minute in bits 5-10 and the seconds halved in bits 0-4.
// So 2107-12-31 23:59:59 gives (127<<9)|(12<<5)|31 = 0xFF9F and (23<<11)|(59<<5)|29 = 0xBF7D, and
// 14:30:01 stores 0 seconds because 1/2 rounds down.
INSTANTIATE_TEST_SUITE_P(Fields, DosDateTimes,
                         ::testing::Values(DosCase{MakeTime(1980, 1, 1), 0x0021, 0x0000},
                                           DosCase{MakeTime(2107, 12, 31, 23, 59, 59, 999), 0xFF9F, 0xBF7D},
                                           DosCase{MakeTime(2023, 7, 15, 14, 30, 1), (43 << 9) | (7 << 5) | 15,
                                                   (14 << 11) | (30 << 5) | 0}));

TEST(FileTimeToDosDateTime, FailsOutsideItsYears) {
    // 7 is a marker: a failure must leave both outputs untouched.
    uint16_t date = 7;
    uint16_t time = 7;
    uint64_t fileTime = 0;
    // One millisecond before 1980 and the first instant of 2108 both fall outside the 1980-2107
    // range of the 7-bit year field.
    ASSERT_TRUE(platform::SystemTimeToFileTime(MakeTime(1979, 12, 31, 23, 59, 59, 999), &fileTime));
    EXPECT_FALSE(platform::FileTimeToDosDateTime(fileTime, &date, &time));
    ASSERT_TRUE(platform::SystemTimeToFileTime(MakeTime(2108, 1, 1), &fileTime));
    EXPECT_FALSE(platform::FileTimeToDosDateTime(fileTime, &date, &time));
    EXPECT_FALSE(platform::FileTimeToDosDateTime(0x8000000000000000ULL, &date, &time));
    EXPECT_EQ(7, date);
    EXPECT_EQ(7, time);
    EXPECT_FALSE(platform::FileTimeToDosDateTime(FileTimeOfUnix(1689422400), nullptr, &time));
    EXPECT_FALSE(platform::FileTimeToDosDateTime(FileTimeOfUnix(1689422400), &date, nullptr));
}

// The log prunes by the local MS-DOS time of each file.
TEST(FileTimeToDosDateTime, OfALocalFileTimeInBerlin) {
    ScopedTimeZone zone("Europe/Berlin");
    uint64_t utc = 0;
    uint64_t local = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    ASSERT_TRUE(platform::SystemTimeToFileTime(MakeTime(2023, 7, 15, 22, 30, 4), &utc));
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(utc, &local));
    ASSERT_TRUE(platform::FileTimeToDosDateTime(local, &date, &time));
    // 22:30:04 UTC is 00:30:04 on the 16th in Berlin summer time. So the day field is 16, the hour
    // 0, and the seconds field 4/2 = 2.
    EXPECT_EQ((43 << 9) | (7 << 5) | 16, date);
    EXPECT_EQ((0 << 11) | (30 << 5) | 2, time);
}

// ---- Clock and local calendar ------------------------------------------------------

TEST(LocalStandardTimeToUnix, IgnoresDaylightSaving) {
    {
        ScopedTimeZone zone("UTC");
        EXPECT_EQ(1689422400, platform::LocalStandardTimeToUnix(2023, 7, 15, 12, 0, 0));
        EXPECT_EQ(0, platform::LocalStandardTimeToUnix(1970, 1, 1, 0, 0, 0));
    }
    ScopedTimeZone zone("Europe/Berlin");
    // Winter: 12:00 CET is 11:00 UTC.
    EXPECT_EQ(1673780400, platform::LocalStandardTimeToUnix(2023, 1, 15, 12, 0, 0));
    // Summer: read as standard time too, so 12:00 is 11:00 UTC, an hour after 12:00 CEST.
    EXPECT_EQ(1689418800, platform::LocalStandardTimeToUnix(2023, 7, 15, 12, 0, 0));
    // A year or month of INT32_MIN cannot be turned into a time and yields -1.
    EXPECT_EQ(-1, platform::LocalStandardTimeToUnix(INT32_MIN, 1, 1, 0, 0, 0));
    EXPECT_EQ(-1, platform::LocalStandardTimeToUnix(2023, INT32_MIN, 1, 0, 0, 0));
}

TEST(LocalYearOf, UsesTheLocalZone) {
    const int64_t newYearsEveEvening = 1672529400;  // 2022-12-31 23:30 UTC
    {
        ScopedTimeZone zone("UTC");
        EXPECT_EQ(2022, platform::LocalYearOf(newYearsEveEvening));
    }
    ScopedTimeZone zone("Europe/Berlin");
    EXPECT_EQ(2023, platform::LocalYearOf(newYearsEveEvening));
}

TEST(LocalTimeNow, IsTheLocalCalendarTimeOfNow) {
    ScopedTimeZone zone("Europe/Berlin");
    // UnixTimeNow returns whole seconds, so now must fall between the local file time of before
    // and that of after + 1. The upper bound is exclusive because now can lie anywhere within the
    // second after.
    const int64_t before = platform::UnixTimeNow();
    const SYSTEMTIME now = platform::LocalTimeNow();
    const int64_t after = platform::UnixTimeNow();
    ASSERT_GE(after, before);
    ASSERT_LE(now.wMilliseconds, 999);
    uint64_t nowLocal = 0;
    ASSERT_TRUE(platform::SystemTimeToFileTime(now, &nowLocal));
    uint64_t beforeLocal = 0;
    uint64_t afterLocal = 0;
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(FileTimeOfUnix(before), &beforeLocal));
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(FileTimeOfUnix(after + 1), &afterLocal));
    EXPECT_GE(nowLocal, beforeLocal);
    EXPECT_LT(nowLocal, afterLocal);
    time_t reference = static_cast<time_t>(before);
    struct tm parts {};
    localtime_r(&reference, &parts);
    // The year is checked against localtime_r of the same moment in the same zone, as an
    // independent reference.
    EXPECT_EQ(parts.tm_year + 1900, now.wYear);
}

}  // namespace
