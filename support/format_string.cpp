#include "support/format_string.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reads a width or precision: digits, or '*' taken from the arguments.
// Returns false for a negative value.
bool ReadCount(const char*& p, va_list* args, int& value) {
    value = 0;
    if (*p == '*') {
        value = va_arg(*args, int);
        ++p;
        return value >= 0;
    }
    while (*p >= '0' && *p <= '9') {
        value = std::min(value * 10 + (*p - '0'), 1 << 20);
        ++p;
    }
    return true;
}

// Skips the argument of one conversion so that later '*' counts line up.
void SkipArgument(char conversion, char sizePrefix, va_list* args) {
    switch (conversion) {
        case 'e': case 'f': case 'g': case 'G':
            if (sizePrefix == 'L') (void)va_arg(*args, long double); else (void)va_arg(*args, double);
            break;
        case 'p': case 's': case 'S':
            (void)va_arg(*args, void*);
            break;
        default:
            if (sizePrefix == 'l') (void)va_arg(*args, long); else (void)va_arg(*args, int);
    }
}

// The upper bound of the output length that the format reserves, or -1 for a
// conversion outside the supported set or a negative width or precision.
int ComputeBound(const char* format, va_list* args) {
    long bound = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%' || *++p == '%') {
            ++bound;
            continue;
        }
        for (; *p == '-' || *p == '+' || *p == ' ' || *p == '0' || *p == '#'; ++p) {
            if (*p == '#') bound += 2;
        }
        int width = 0;
        int precision = -1;
        if (!ReadCount(p, args, width)) return -1;
        if (*p == '.') {
            ++p;
            if (!ReadCount(p, args, precision)) return -1;
        }
        char sizePrefix = '\0';
        if (std::strchr("hlLFN", *p) != nullptr && *p != '\0') sizePrefix = *p++;
        const char conversion = *p;
        if (conversion == '\0') return -1;
        if (conversion == 'c' || conversion == 'C') {
            (void)va_arg(*args, int);
            bound += 2;
        } else if (conversion == 's' || conversion == 'S') {
            const char* text = va_arg(*args, const char*);
            long length = text == nullptr ? 6 : std::max<long>(1, static_cast<long>(std::strlen(text)));
            length = std::max<long>(length, width);
            if (precision >= 0) length = std::min<long>(length, precision);
            bound += length;
        } else if (std::strchr("diouxXefgGp", conversion) != nullptr) {
            SkipArgument(conversion, sizePrefix, args);
            bound += std::max<long>(32, static_cast<long>(width) + std::max(precision, 0));
        } else {
            // 'n' writes through a pointer; it is refused like any unknown conversion.
            return -1;
        }
        if (bound > (1 << 30)) return -1;
    }
    return static_cast<int>(bound);
}

}  // namespace

CFormatString::CFormatString() : m_pszText(nullptr) { m_pszText = m_strText.c_str(); }

CFormatString::CFormatString(const CFormatString& other) : m_pszText(nullptr), m_strText(other.m_strText) {
    m_pszText = m_strText.c_str();
}

CFormatString& CFormatString::operator=(const CFormatString& other) {
    m_strText = other.m_strText;
    m_pszText = m_strText.c_str();
    return *this;
}

int CFormatString::Format(const char* format, ...) {
    if (format == nullptr) return -1;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int bound = ComputeBound(format, &measure);
    va_end(measure);
    if (bound < 0) {
        va_end(args);
        return -1;
    }
    // The bound does not cover every value (a huge number with 'f'), so the
    // text is measured by the printer itself and never written past its end.
    va_list sizing;
    va_copy(sizing, args);
    const int needed = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (needed < 0) {
        va_end(args);
        return -1;
    }
    std::vector<char> buffer(static_cast<size_t>(std::max(needed, bound)) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    m_strText.assign(buffer.data());
    m_pszText = m_strText.c_str();
    return bound;
}

void CFormatString::Replace(char from, char to) {
    if (from == to) return;
    std::replace(m_strText.begin(), m_strText.end(), from, to);
    m_pszText = m_strText.c_str();
}
