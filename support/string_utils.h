#pragma once

#include <string>
#include <vector>

// Appends the pieces of text between separators to pieces: adjacent
// separators give empty pieces, and the text after the last separator is
// always appended, even when empty. The list is extended, never cleared.
void SplitString(const char* text, char separator, std::vector<std::string>& pieces);

// 1 when every character is a decimal digit (the empty text included), else 0.
int IsAllDigits(const char* text);

// Byte-wise ASCII case-insensitive comparison, as _stricmp.
int CompareNoCase(const char* a, const char* b);
