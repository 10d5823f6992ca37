/*
 * Formats into a caller-sized buffer with vsnprintf and answers true only when the whole text
 * fitted.
 */
#include "support/bounded_format.h"

#include <cstdarg>
#include <cstdio>

bool FormatBounded(char* buffer, size_t size, const char* format, ...) {
    if (buffer == nullptr || size == 0) return false;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (written < 0) {
        buffer[0] = '\0';
        return false;
    }
    // vsnprintf answers the full length it wanted: 10 characters into size 10 keep 9 and a NUL,
    // and 10 < 10 fails.
    return static_cast<size_t>(written) < size;
}
