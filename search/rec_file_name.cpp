// Placeholder until the name grammar lands.
#include "search/rec_file_name.h"

// Always succeeds with exactly one empty token, whatever the name; the name and the third argument
// are ignored.
bool SplitRecFileName(const char*, std::vector<std::string>& tokens, std::string*) {
    tokens.assign(1, std::string());
    return true;
}
// Answers false and writes none of its outputs, so every caller sees a name that states nothing.
bool ParseRecFileName(const char*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, SYSTEMTIME*, std::string*) {
    return false;
}
bool ParseDate(const char*, int*, int*, int*) { return false; }
bool ParseTime(const char*, int*, int*, int*) { return false; }
bool FindDateTimeInName(const char*, SYSTEMTIME*) { return false; }
bool GetRecFileTime(const char*, SYSTEMTIME*) { return false; }
int CurrentYearBound() { return 0; }
