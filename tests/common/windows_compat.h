/* The POSIX calls of the C library that the tests use, under the names the
 * C run-time of Windows gives them. Included first in every source file of
 * the Windows test programs (the Linux build never sees it). */
#pragma once

#if defined(_WIN32)
#include <stdlib.h>
#include <time.h>

static inline struct tm* gmtime_r(const time_t* time, struct tm* result) {
    return gmtime_s(result, time) == 0 ? result : NULL;
}
static inline struct tm* localtime_r(const time_t* time, struct tm* result) {
    return localtime_s(result, time) == 0 ? result : NULL;
}
static inline time_t timegm(struct tm* time) { return _mkgmtime(time); }
static inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name) != NULL) return 0;
    return _putenv_s(name, value);
}
static inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif
