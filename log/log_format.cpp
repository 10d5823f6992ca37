#include "log/log_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/bounded_format.h"
#include "support/path_join.h"

namespace {

// Room for six fields of up to 5 digits each and their separators.
constexpr size_t kFileStampSize = 40;

// A file name may not hold ':', so the clock's separators become '-'.
bool FormatFileStamp(char (&szStamp)[kFileStampSize], const SYSTEMTIME& st) {
    if (!FormatBounded(szStamp, sizeof(szStamp), "%4d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                       st.wMinute, st.wSecond)) {
        return false;
    }
    std::replace(szStamp, szStamp + std::strlen(szStamp), ':', '-');
    return true;
}

}  // namespace

bool FormatLogFolderPath(char (&szPath)[kLogPathSize], const char* szAppDirectory, const char* szHostName) {
    const char cSeparator = JoinSeparatorForSystem(szAppDirectory);
    if (szAppDirectory == nullptr || szAppDirectory[0] == '\0' || szHostName == nullptr ||
        !FormatPath(szPath, "%sLog%c%s%c", szAppDirectory, cSeparator, szHostName, cSeparator)) {
        szPath[0] = '\0';
        return false;
    }
    return true;
}

bool FormatLogFilePath(char (&szPath)[kLogPathSize], const char* szFolder, const char* szModule,
                       const SYSTEMTIME& stFirst, const SYSTEMTIME& stSecond) {
    char szFirst[kFileStampSize];
    char szSecond[kFileStampSize];
    if (!FormatFileStamp(szFirst, stFirst) || !FormatFileStamp(szSecond, stSecond) ||
        !FormatPath(szPath, "%s%s----%s----%s.log", szFolder, szModule, szFirst, szSecond)) {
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

// Control characters of a message (a newline in a file name, say) are
// written as escapes, so that one message is one line and no text a caller
// passes can make a line of its own. Backslashes stay as they are: paths are
// full of them.
size_t FormatLogLine(char (&szLine)[kLogLineSize], const char* szStamp, int nThreadId, const char* szMessage) {
    if (szMessage == nullptr) szMessage = "";
    const int nPrefix = std::snprintf(szLine, sizeof(szLine), "%s [% 5d] ", szStamp, nThreadId);
    if (nPrefix < 0) {
        szLine[0] = '\0';
        return 0;
    }
    // Room for the text: everything but CR LF and the terminator.
    constexpr size_t kTextEnd = sizeof(szLine) - 3;
    size_t nLength = std::min(static_cast<size_t>(nPrefix), kTextEnd);
    for (const char* p = szMessage; *p != '\0'; ++p) {
        char szEscape[5] = {*p, '\0'};
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            std::memcpy(szEscape, "\\n", 3);
        } else if (c == '\r') {
            std::memcpy(szEscape, "\\r", 3);
        } else if (c == '\t') {
            std::memcpy(szEscape, "\\t", 3);
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(szEscape, sizeof(szEscape), "\\x%02X", c);
        }
        const size_t nEscape = std::strlen(szEscape);
        // A cut line ends before an escape that would not fit whole.
        if (nLength + nEscape > kTextEnd) break;
        std::memcpy(szLine + nLength, szEscape, nEscape);
        nLength += nEscape;
    }
    szLine[nLength++] = '\r';
    szLine[nLength++] = '\n';
    szLine[nLength] = '\0';
    return nLength;
}
