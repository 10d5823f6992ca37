/*
 * Small text helpers: splitting at a separator, checking and summing fixed-length runs of decimal
 * digits, and an ASCII case-insensitive comparison.
 */
#include "support/string_utils.h"

#include <cstring>

void SplitString(const char* text, char separator, std::vector<std::string>& pieces) {
    if (text == nullptr) return;
    const char* start = text;
    // The separator test stops a NUL separator from matching the terminator, so "a_b" split at
    // '\0' gives the single piece "a_b". "a__b" split at '_' gives "a", "" and "b".
    for (const char* found = std::strchr(start, separator); found != nullptr && separator != '\0';
         found = std::strchr(start, separator)) {
        pieces.emplace_back(start, static_cast<size_t>(found - start));
        start = found + 1;
    }
    pieces.emplace_back(start);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AreDigits(const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!IsDigit(text[i])) return false;
    }
    return true;
}

int DigitsValue(const char* text, size_t count) {
    int value = 0;
    // Nothing here checks the digits, so AreDigits must have accepted the same range first.
    for (size_t i = 0; i < count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

int CompareNoCase(const char* a, const char* b) {
    const auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    for (;; ++a, ++b) {
        const int difference = lower(static_cast<unsigned char>(*a)) - lower(static_cast<unsigned char>(*b));
        // The loop stops once the texts differ or a ends. When b ends first the difference is
        // already nonzero, so neither text is read past its terminator.
        if (difference != 0 || *a == '\0') return difference;
    }
}
