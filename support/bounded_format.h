// printf-style formatting into fixed buffers that never writes past them.
#pragma once

#include <cstddef>

// Formats into buffer (size bytes, always NUL-terminated when size > 0).
// Returns true when the whole text fitted; false when it was cut or the
// format failed. Callers that build paths refuse a cut result.
bool FormatBounded(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

template <size_t N>
bool FormatPath(char (&buffer)[N], const char* format, ...) __attribute__((format(printf, 2, 3)));

#include <cstdarg>
#include <cstdio>

template <size_t N>
bool FormatPath(char (&buffer)[N], const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, N, format, args);
    va_end(args);
    if (written < 0) {
        buffer[0] = '\0';
        return false;
    }
    return static_cast<size_t>(written) < N;
}
