#include "support/rec_file_name.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "support/string_utils.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// The folder part of a path as the run-time library's splitter hands it out
// holds at most 255 characters.
constexpr size_t kMaxFolderPart = 255;
// "YYYYMMDD" + "HHMMSS" + two characters that are not examined.
constexpr size_t kOnePieceTokenLength = 16;
constexpr size_t kThreePieceMiddleLength = 14;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }
bool IsScanSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Position of the first character after the last '/' or '\' (0 when none).
size_t BaseNameStart(const char* szPath) {
    size_t start = 0;
    for (size_t i = 0; szPath[i] != '\0'; ++i) {
        if (IsSeparator(szPath[i])) start = i + 1;
    }
    return start;
}

// True when the text holds at least count characters before its NUL; never
// looks further, so that scans of long texts stay linear.
bool HasAtLeast(const char* szText, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (szText[i] == '\0') return false;
    }
    return true;
}

// atoi of a token. atoi has no defined result for a number beyond int, so the
// value saturates at the 32-bit limits instead; in-range numbers, leading
// white space, a sign and trailing text behave exactly as with atoi.
uint32_t DecimalTokenValue(const std::string& token) {
    const long long value = std::strtoll(token.c_str(), nullptr, 10);
    const long long clamped = std::clamp<long long>(value, INT32_MIN, INT32_MAX);
    return static_cast<uint32_t>(static_cast<int32_t>(clamped));
}

// strtol of a token in base 16 ("0x" allowed). The mask keeps the low 32 bits
// of the value, so that masks with the top bit set arrive whole.
uint32_t HexTokenValue(const std::string& token) {
    const long long value = std::strtoll(token.c_str(), nullptr, 16);
    return static_cast<uint32_t>(static_cast<unsigned long long>(value));
}

// One "%<width>u" conversion as scanf performs it: white space is skipped
// (outside the width), then an optional sign and digits within width
// characters; a negative number wraps as unsigned. False when no digit came.
bool ScanUnsigned(const char*& cursor, size_t width, uint32_t* pValue) {
    const char* p = cursor;
    while (IsScanSpace(*p)) ++p;
    size_t used = 0;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        ++used;
    }
    uint32_t value = 0;
    size_t digits = 0;
    for (; used < width && IsDigit(*p); ++used, ++digits, ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
    if (digits == 0) return false;
    *pValue = negative ? 0u - value : value;
    cursor = p;
    return true;
}

// Reads "%0Nu%0Nu..." (six fields of the given widths) and answers how many
// fields were converted before the first that failed.
size_t ScanTimeFields(const char* szText, const size_t (&widths)[6], uint32_t (&values)[6]) {
    const char* cursor = szText;
    size_t converted = 0;
    while (converted < 6 && ScanUnsigned(cursor, widths[converted], &values[converted])) ++converted;
    return converted;
}

// Stores the fields that were read, in SYSTEMTIME order (the 16-bit fields
// keep the low bits of what was read; these forms have no range test).
void StoreScannedFields(const uint32_t (&values)[6], size_t count, SYSTEMTIME* pTime) {
    uint16_t* const fields[6] = {&pTime->wYear, &pTime->wMonth,  &pTime->wDay,
                                 &pTime->wHour, &pTime->wMinute, &pTime->wSecond};
    for (size_t i = 0; i < count; ++i) *fields[i] = static_cast<uint16_t>(values[i]);
}

void StoreDateTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, SYSTEMTIME* pTime) {
    pTime->wYear = static_cast<uint16_t>(nYear);
    pTime->wMonth = static_cast<uint16_t>(nMonth);
    pTime->wDay = static_cast<uint16_t>(nDay);
    pTime->wHour = static_cast<uint16_t>(nHour);
    pTime->wMinute = static_cast<uint16_t>(nMinute);
    pTime->wSecond = static_cast<uint16_t>(nSecond);
}

// The date-time token: "…YYYYMMDDHHMMSSxx" in one piece, or "a-YYYYMMDDHHMMSS-b".
void ReadTokenTime(const std::string& token, SYSTEMTIME* pTime) {
    std::vector<std::string> pieces;
    SplitString(token.c_str(), '-', pieces);
    if (pieces.size() == 1) {
        if (token.size() < kOnePieceTokenLength) return;
        const std::string date = token.substr(token.size() - kOnePieceTokenLength, 8);
        const std::string time = token.substr(token.size() - kOnePieceTokenLength + 8, 6);
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        if (ParseDate(date.c_str(), &y, &mo, &d) && ParseTime(time.c_str(), &h, &mi, &s)) {
            StoreDateTime(y, mo, d, h, mi, s, pTime);
        }
        return;
    }
    if (pieces.size() != 3 || pieces[1].size() != kThreePieceMiddleLength) return;
    uint32_t values[6] = {};
    StoreScannedFields(values, ScanTimeFields(pieces[1].c_str(), {4, 2, 2, 2, 2, 2}, values), pTime);
}

// The last component of the folder that holds the file, or empty when the
// folder part has fewer than two components or is longer than the splitter
// hands out (a cut folder name is no folder name).
std::string HoldingFolderName(const char* szPath) {
    const size_t folderLength = BaseNameStart(szPath);
    if (folderLength == 0 || folderLength > kMaxFolderPart) return std::string();
    std::string folder(szPath, folderLength - 1);  // one trailing separator removed
    const size_t separator = folder.find_last_of("/\\");
    if (separator == std::string::npos) return std::string();
    return folder.substr(separator + 1);
}

// "x_YYMMDDHHMMSS_y_z": the recorder's folder of one event.
void ReadFolderTime(const char* szPath, SYSTEMTIME* pTime) {
    const std::string folder = HoldingFolderName(szPath);
    if (folder.empty()) return;
    std::vector<std::string> pieces;
    SplitString(folder.c_str(), '_', pieces);
    if (pieces.size() != 4 || pieces[1].size() != kEventFolderStampLength) return;
    uint32_t values[6] = {};
    const size_t converted = ScanTimeFields(pieces[1].c_str(), {2, 2, 2, 2, 2, 2}, values);
    if (converted == 0) return;
    values[0] += 2000;
    StoreScannedFields(values, converted, pTime);
}

// The last-write time in local time, all eight fields; nothing on failure.
void ReadLocalFileTime(const char* szPath, SYSTEMTIME* pTime) {
    const auto attributes = platform::ReadFileAttributes(szPath);
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (!attributes || !platform::FileTimeToSystemTime(attributes->lastWriteFileTime, &utc)) return;
    if (!platform::SystemTimeToLocalTime(utc, &local)) return;
    *pTime = local;
}

// The folder part of the path, its last separator included.
std::string FolderPart(const char* szPath) { return std::string(szPath, BaseNameStart(szPath)); }

bool IsInGrammar(const std::vector<std::string>& tokens) {
    return tokens.size() == 5 && (tokens[0] == "02" || tokens[0] == "00");
}

// A name in the grammar: its date-time token, else a date and time elsewhere
// in that token, else its folder's name in the recorder's form, else a date
// and time in the folders' names. The name's other tokens are numbers; a scan
// across them only finds dates that are not there ("0_201201" as 2020-12-01).
void ReadGrammarNameTime(const char* szPath, const std::string& dateTimeToken, SYSTEMTIME* pTime) {
    ReadTokenTime(dateTimeToken, pTime);
    if (pTime->wYear == 0) FindDateTimeInName(dateTimeToken.c_str(), pTime);
    if (pTime->wYear == 0) ReadFolderTime(szPath, pTime);
    if (pTime->wYear == 0) FindDateTimeInName(FolderPart(szPath).c_str(), pTime);
}

// Any other name: a date and time in its own base name, then anywhere in the
// path, so that a folder's date never overrides the one the file states.
bool ReadPlainNameTime(const char* szPath, SYSTEMTIME* pTime) {
    return FindDateTimeInName(szPath + BaseNameStart(szPath), pTime) || FindDateTimeInName(szPath, pTime);
}

bool DateBeforeSeparator(const char* szText, size_t separator, SYSTEMTIME* pTime) {
    if (separator < 8) return false;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!ParseDate(szText + separator - 8, &y, &mo, &d)) return false;
    if (!ParseTime(szText + separator + 1, &h, &mi, &s)) return false;
    if (pTime != nullptr) StoreDateTime(y, mo, d, h, mi, s, pTime);
    return true;
}

bool DateAfterSeparator(const char* szText, size_t separator, SYSTEMTIME* pTime) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!ParseDate(szText + separator + 1, &y, &mo, &d)) return false;
    // ParseDate saw at least 8 characters, so the time starts within the text.
    if (!ParseTime(szText + separator + 9, &h, &mi, &s)) return false;
    if (pTime != nullptr) StoreDateTime(y, mo, d, h, mi, s, pTime);
    return true;
}

}  // namespace

int CurrentYearBound() { return platform::LocalYearOf(platform::UnixTimeNow() + kSecondsPerDay); }

bool SplitRecFileName(const char* szPath, std::vector<std::string>& tokens, std::string* pExtension) {
    if (szPath == nullptr) return false;
    tokens.clear();
    const char* szBase = szPath + BaseNameStart(szPath);
    const char* szDot = std::strrchr(szBase, '.');
    std::string stem(szBase);
    if (szDot != nullptr) {
        if (pExtension != nullptr) pExtension->assign(szDot);
        stem.resize(static_cast<size_t>(szDot - szBase));
    }
    SplitString(stem.c_str(), '_', tokens);
    return !tokens.empty();
}

bool ParseRecFileName(const char* szPath, uint32_t* pKind, uint32_t* pChn, uint32_t* pAlarmMask, uint32_t* pNumber,
                      SYSTEMTIME* pTime, std::string* pExtension) {
    std::vector<std::string> tokens;
    if (!SplitRecFileName(szPath, tokens, pExtension)) return false;
    if (!IsInGrammar(tokens)) return false;
    if (pKind != nullptr) *pKind = DecimalTokenValue(tokens[0]);
    if (pChn != nullptr) *pChn = DecimalTokenValue(tokens[1]);
    if (pAlarmMask != nullptr) *pAlarmMask = HexTokenValue(tokens[2]);
    if (pNumber != nullptr) *pNumber = DecimalTokenValue(tokens[3]);
    if (pTime == nullptr) return true;

    ReadGrammarNameTime(szPath, tokens[4], pTime);
    if (pTime->wYear == 0) ReadLocalFileTime(szPath, pTime);
    return pTime->wYear > 0;
}

bool ParseDate(const char* szText, int* pYear, int* pMonth, int* pDay) {
    if (szText == nullptr || !HasAtLeast(szText, 8)) return false;
    int nYear = 0, nMonth = 0, nDay = 0;
    if (szText[1] == '-' || szText[1] == '_') {
        // "x-YYMMDD": a two-digit year of this century.
        const char* szDate = szText + 2;
        if (!AreDigits(szDate, 6)) return false;
        nYear = 2000 + DigitsValue(szDate, 2);
        nMonth = DigitsValue(szDate + 2, 2);
        nDay = DigitsValue(szDate + 4, 2);
    } else if (HasAtLeast(szText, 10) && szText[4] == '-' && szText[7] == '-') {
        if (!AreDigits(szText, 4) || !AreDigits(szText + 5, 2) || !AreDigits(szText + 8, 2)) return false;
        nYear = DigitsValue(szText, 4);
        nMonth = DigitsValue(szText + 5, 2);
        nDay = DigitsValue(szText + 8, 2);
    } else {
        if (!AreDigits(szText, 8)) return false;
        nYear = DigitsValue(szText, 4);
        nMonth = DigitsValue(szText + 4, 2);
        nDay = DigitsValue(szText + 6, 2);
    }
    if (nYear < 1970 || nYear > CurrentYearBound()) return false;
    if (nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31) return false;
    if (pYear != nullptr) *pYear = nYear;
    if (pMonth != nullptr) *pMonth = nMonth;
    if (pDay != nullptr) *pDay = nDay;
    return true;
}

bool ParseTime(const char* szText, int* pHour, int* pMinute, int* pSecond) {
    if (szText == nullptr || !HasAtLeast(szText, 6) || !AreDigits(szText, 6)) return false;
    const int nHour = DigitsValue(szText, 2);
    const int nMinute = DigitsValue(szText + 2, 2);
    const int nSecond = DigitsValue(szText + 4, 2);
    if (nHour > 23 || nMinute > 59 || nSecond > 59) return false;
    if (pHour != nullptr) *pHour = nHour;
    if (pMinute != nullptr) *pMinute = nMinute;
    if (pSecond != nullptr) *pSecond = nSecond;
    return true;
}

bool FindDateTimeInName(const char* szText, SYSTEMTIME* pTime) {
    if (szText == nullptr) return false;
    for (const char* szFound = std::strpbrk(szText, "-_"); szFound != nullptr;
         szFound = std::strpbrk(szFound + 1, "-_")) {
        const size_t separator = static_cast<size_t>(szFound - szText);
        if (DateBeforeSeparator(szText, separator, pTime)) return true;
        if (DateAfterSeparator(szText, separator, pTime)) return true;
    }
    return false;
}

bool FindRecNameTime(const char* szPath, SYSTEMTIME* pTime) {
    if (szPath == nullptr || pTime == nullptr) return false;
    std::vector<std::string> tokens;
    SplitRecFileName(szPath, tokens, nullptr);
    if (!IsInGrammar(tokens)) return ReadPlainNameTime(szPath, pTime);
    ReadGrammarNameTime(szPath, tokens[4], pTime);
    return pTime->wYear > 0;
}

bool GetRecFileTime(const char* szPath, SYSTEMTIME* pTime) {
    if (szPath == nullptr || pTime == nullptr) return false;
    std::vector<std::string> tokens;
    SplitRecFileName(szPath, tokens, nullptr);
    if (IsInGrammar(tokens)) return ParseRecFileName(szPath, nullptr, nullptr, nullptr, nullptr, pTime, nullptr);
    if (ReadPlainNameTime(szPath, pTime)) return true;
    // The last-write time stays in UTC here, unlike the name parser's fallback.
    const auto attributes = platform::ReadFileAttributes(szPath);
    SYSTEMTIME utc{};
    if (!attributes || !platform::FileTimeToSystemTime(attributes->lastWriteFileTime, &utc)) return false;
    *pTime = utc;
    return true;
}
