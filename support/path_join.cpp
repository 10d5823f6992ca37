/*
 * Picks the separator used to join names to a host folder. Outside backslash systems it is always
 * '/'. On them it is '\' after a "\\?\" prefix, else the last separator the path already holds.
 */
#include "support/path_join.h"

#include <cstring>

#include "platform/platform.h"

size_t LongPathPrefixLength(const char* szPath) {
    static const char kPrefix[] = "\\\\?\\";
    static const char kUncPrefix[] = "\\\\?\\UNC\\";
    if (szPath == nullptr || std::strncmp(szPath, kPrefix, sizeof kPrefix - 1) != 0) return 0;
    // "UNC" is matched as Windows matches it, without regard to case.
    const char* p = szPath + sizeof kPrefix - 1;
    const bool bUnc =
        (p[0] == 'U' || p[0] == 'u') && (p[1] == 'N' || p[1] == 'n') && (p[2] == 'C' || p[2] == 'c') && p[3] == '\\';
    // For example, "\\?\UNC\srv" gives 8 and "\\?\C:\x" gives 4.
    return bUnc ? sizeof kUncPrefix - 1 : sizeof kPrefix - 1;
}

char JoinSeparator(const char* szPath, bool bBackslashSystem) {
    if (!bBackslashSystem) return '/';
    if (szPath == nullptr || LongPathPrefixLength(szPath) != 0) return '\\';
    char separator = '\\';
    for (const char* p = szPath; *p != '\0'; ++p) {
        // The last separator wins, so "C:\a/b" is joined with '/'.
        if (*p == '/' || *p == '\\') separator = *p;
    }
    return separator;
}

char JoinSeparatorForSystem(const char* szPath) {
    return JoinSeparator(szPath, platform::BackslashIsSystemSeparator());
}
