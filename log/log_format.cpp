#include "log/log_format.h"

#include <cstdio>
#include <cstring>

#include "support/bounded_format.h"
#include "support/format_string.h"

namespace {

// A file name may not hold ':', so the clock's separators become '-'.
bool FormatFileStamp(CFormatString& stamp, const SYSTEMTIME& st) {
    if (stamp.Format("%4d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond) <
        0) {
        return false;
    }
    stamp.Replace(':', '-');
    return true;
}

}  // namespace

bool FormatLogFilePath(char (&szPath)[kLogPathSize], const char* szFolder, const char* szModule,
                       const SYSTEMTIME& stFirst, const SYSTEMTIME& stSecond) {
    CFormatString first;
    CFormatString second;
    if (!FormatFileStamp(first, stFirst) || !FormatFileStamp(second, stSecond) ||
        !FormatPath(szPath, "%s%s----%s----%s.log", szFolder, szModule, static_cast<const char*>(first),
                    static_cast<const char*>(second))) {
        szPath[0] = '\0';
        return false;
    }
    return true;
}

void FormatLineStamp(char (&szStamp)[kLogStampSize], const SYSTEMTIME& stTime) {
    std::memset(szStamp, 0, sizeof(szStamp));
    // Fields out of their calendar ranges could need more room; they are cut.
    FormatBounded(szStamp, sizeof(szStamp), "%04d-%02d-%02d %02d:%02d:%02d %04d", stTime.wYear, stTime.wMonth,
                  stTime.wDay, stTime.wHour, stTime.wMinute, stTime.wSecond, stTime.wMilliseconds);
}

size_t FormatLogLine(char (&szLine)[kLogLineSize], const char* szStamp, int nThreadId, const char* szMessage) {
    const int nWritten = std::snprintf(szLine, sizeof(szLine), "%s [% 5d] %s\r\n", szStamp, nThreadId, szMessage);
    if (nWritten < 0) {
        szLine[0] = '\0';
        return 0;
    }
    if (static_cast<size_t>(nWritten) < sizeof(szLine)) return static_cast<size_t>(nWritten);
    // Cut: the last two places before the terminator take the line end.
    const size_t nLength = sizeof(szLine) - 1;
    szLine[nLength - 2] = '\r';
    szLine[nLength - 1] = '\n';
    szLine[nLength] = '\0';
    return nLength;
}
