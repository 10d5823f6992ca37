// The header's records are Windows' records, whichever header a host
// includes first.
#include <gtest/gtest.h>

#include <windows.h>

#include "duruzuruz_ova.h"

// Defined in the two Windows host files, which differ only in whether <windows.h> comes before the
// library header.
bool StartAsFileTimeWindowsFirst(const OpenFileInfo& info, FILETIME* fileTime);
bool StartAsFileTimeWindowsLast(const OpenFileInfo& info, FILETIME* fileTime);
DWORD BytesPerSecondWindowsFirst(LPCWAVEFORMATEX format);
DWORD BytesPerSecondWindowsLast(LPCWAVEFORMATEX format);

namespace {

// Joins the halves into the count of 100-nanosecond ticks since 1601 that a FILETIME holds.
uint64_t Count(const FILETIME& time) { return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

}  // namespace

TEST(WindowsHeader, RecordsGoStraightToWindowsCalls) {
    OpenFileInfo info{};
    // Fields in order: year, month, day of week, day, hour, minute, second, milliseconds; 5 is
    // Friday.
    info.stStart = SYSTEMTIME{2024, 5, 5, 17, 8, 30, 15, 250};
    FILETIME first{};
    FILETIME last{};
    ASSERT_TRUE(StartAsFileTimeWindowsFirst(info, &first));
    ASSERT_TRUE(StartAsFileTimeWindowsLast(info, &last));
    // 2024-05-17 08:30:15.250 UTC: 1715934615.25 s after 1970.
    EXPECT_EQ(17159346152500000ULL + 116444736000000000ULL, Count(first));
    // Both builds must turn the same record into the same instant.
    EXPECT_EQ(Count(first), Count(last));

    WAVEFORMATEX format{};
    format.nAvgBytesPerSec = 16000;
    EXPECT_EQ(16000u, BytesPerSecondWindowsFirst(&format));
    EXPECT_EQ(16000u, BytesPerSecondWindowsLast(&format));
}
