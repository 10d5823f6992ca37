#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Appends the pieces of text between separators to pieces: adjacent
// separators give empty pieces, and the text after the last separator is
// always appended, even when empty. The list is extended, never cleared.
void SplitString(const char* text, char separator, std::vector<std::string>& pieces);

bool IsDigit(char c);
// True when the first count characters are decimal digits; stops at the
// first that is not, so a shorter NUL-terminated text is never read past.
bool AreDigits(const char* text, size_t count);
// Value of count characters already known to be decimal digits.
int DigitsValue(const char* text, size_t count);

// Byte-wise ASCII case-insensitive comparison, as _stricmp.
int CompareNoCase(const char* a, const char* b);
