#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Greedy matching that remembers only the last '*': on a mismatch the last
// star absorbs one more character and matching resumes after it. Each name
// position is revisited at most once per star, so the cost stays at
// pattern length times name length at worst, whatever the pattern.
bool MatchRange(const char* pattern, size_t patternLength, const char* name) {
    size_t p = 0;
    size_t n = 0;
    size_t starPattern = SIZE_MAX;
    size_t starName = 0;
    while (name[n] != '\0') {
        if (p < patternLength && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < patternLength && (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != SIZE_MAX) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < patternLength && pattern[p] == '*') ++p;
    return p == patternLength;
}

}  // namespace

// A pattern ending in ".*" also matches a name without that extension, as on
// Windows: "*.*" matches every name, "REC.*" matches "REC".
bool MatchWildcard(const char* pattern, const char* name) {
    if (pattern == nullptr || name == nullptr) return false;
    const size_t length = std::strlen(pattern);
    if (MatchRange(pattern, length, name)) return true;
    const bool endsInDotStar = length >= 2 && pattern[length - 2] == '.' && pattern[length - 1] == '*';
    return endsInDotStar && MatchRange(pattern, length - 2, name);
}

}  // namespace platform
