// Dates and times in texts: the date and time parsers, the scan for a date
// and time anywhere in a path, and the two time lookups of a recording path.
// The lookups read a last-write time only as their last fallback; the path is
// taken as it comes unless it names something that exists, so that every
// run sees the same answers.
#include <cstring>

#include "fuzz/fuzz_text.h"
#include "platform/platform.h"
#include "search/file_search_flv.h"
#include "support/rec_file_name.h"
#include "support/rec_file_time.h"

namespace {

constexpr int kUntouched = -12345;
constexpr uint16_t kUntouchedField = 0xBEEF;

SYSTEMTIME UntouchedTime() {
    SYSTEMTIME time;
    time.wYear = time.wMonth = time.wDayOfWeek = time.wDay = kUntouchedField;
    time.wHour = time.wMinute = time.wSecond = time.wMilliseconds = kUntouchedField;
    return time;
}

bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool ValidDate(int year, int month, int day) {
    return year >= 1970 && year <= CurrentYearBound() && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}
bool ValidTime(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

void CheckDateAndTime(const char* szText) {
    int y = kUntouched, mo = kUntouched, d = kUntouched;
    if (ParseDate(szText, &y, &mo, &d)) {
        FUZZ_CHECK(ValidDate(y, mo, d));
    } else {
        FUZZ_CHECK(y == kUntouched && mo == kUntouched && d == kUntouched);
    }
    int h = kUntouched, mi = kUntouched, s = kUntouched;
    if (ParseTime(szText, &h, &mi, &s)) {
        FUZZ_CHECK(ValidTime(h, mi, s));
    } else {
        FUZZ_CHECK(h == kUntouched && mi == kUntouched && s == kUntouched);
    }
    FUZZ_CHECK(ParseDate(szText, nullptr, nullptr, nullptr) == (y != kUntouched));
    FUZZ_CHECK(ParseTime(szText, nullptr, nullptr, nullptr) == (h != kUntouched));
}

// A found date and time pass the parsers' ranges; day of week and
// milliseconds are never written; nothing is written when none is found.
void CheckScan(const char* szText) {
    SYSTEMTIME time = UntouchedTime();
    const bool found = FindDateTimeInName(szText, &time);
    FUZZ_CHECK(FindDateTimeInName(szText, nullptr) == found);
    if (!found) {
        FUZZ_CHECK(SameTime(time, UntouchedTime()));
        return;
    }
    FUZZ_CHECK(ValidDate(time.wYear, time.wMonth, time.wDay));
    FUZZ_CHECK(ValidTime(time.wHour, time.wMinute, time.wSecond));
    FUZZ_CHECK(time.wDayOfWeek == kUntouchedField && time.wMilliseconds == kUntouchedField);
}

void CheckLookups(const char* szPath) {
    if (platform::PathExists(szPath)) return;
    SYSTEMTIME time{};
    const bool found = GetRecFileTime(szPath, &time);
    // Without a file the answer comes from the name or the scan; only the
    // scan's form is range-checked, the name's three-piece form is stored as read.
    FUZZ_CHECK(found == (time.wYear > 0));
    // Without a file the lookup is the name's time and nothing else.
    SYSTEMTIME named{};
    FUZZ_CHECK(FindRecNameTime(szPath, &named) == found);
    FUZZ_CHECK(SameTime(named, time));

    CFileSearchFLV* engine = CFileSearchFLV::GetInstance();
    SYSTEMTIME viaEngine{};
    FUZZ_CHECK(engine->GetRecFileTime(szPath, &viaEngine) == (found ? 1 : 0));
    FUZZ_CHECK(SameTime(viaEngine, time));
    // The key is the name's wall-clock time, whatever the zone.
    const int64_t seconds = engine->GetRecFileTimeT(szPath);
    FUZZ_CHECK(seconds == (found ? WallClockSeconds(time) : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzText text(data, size);
    CheckDateAndTime(text.c_str());
    CheckScan(text.c_str());
    CheckLookups(text.c_str());
    return 0;
}
