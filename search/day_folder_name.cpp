/*
 * Splits a name on '-' and accepts it as a day folder when the first three pieces give a
 * four-digit year, a two-digit month and a day beginning with two digits, all within range.
 */
#include "search/day_folder_name.h"

#include <string>
#include <vector>

#include "support/string_utils.h"

namespace {

constexpr int kFirstDayYear = 1970;
constexpr int kLastDayYear = 2050;

bool IsDigitRun(const std::string& text, size_t count) {
    return text.size() >= count && AreDigits(text.c_str(), count);
}

}  // namespace

int ParseDayFolderName(const char* szName, int* pYear, int* pMonth, int* pDay) {
    if (szName == nullptr) return 0;
    std::vector<std::string> pieces;
    SplitString(szName, '-', pieces);
    // "YYYY-MM-DD", where the day may be followed by anything ("2023-05-17_backup").
    if (pieces.size() < 3) return 0;
    if (pieces[0].size() != 4 || !IsDigitRun(pieces[0], 4)) return 0;
    if (pieces[1].size() != 2 || !IsDigitRun(pieces[1], 2)) return 0;
    // Only the day piece's first two characters must be digits, so "17_backup" gives day 17. Any
    // pieces after the third are ignored.
    if (!IsDigitRun(pieces[2], 2)) return 0;
    const int nYear = DigitsValue(pieces[0].c_str(), 4);
    const int nMonth = DigitsValue(pieces[1].c_str(), 2);
    const int nDay = DigitsValue(pieces[2].c_str(), 2);
    // The day is checked against 31 for every month, so "2023-02-31" is accepted.
    if (nYear < kFirstDayYear || nYear > kLastDayYear || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31) return 0;
    if (pYear != nullptr) *pYear = nYear;
    if (pMonth != nullptr) *pMonth = nMonth;
    if (pDay != nullptr) *pDay = nDay;
    return 1;
}
