#pragma once

#include <string>
#include <vector>

// Appends the pieces of text between separators to pieces: adjacent
// separators give empty pieces, and the text after the last separator is
// always appended, even when empty. The list is extended, never cleared.
void SplitString(const char* text, char separator, std::vector<std::string>& pieces);

// Byte-wise ASCII case-insensitive comparison, as _stricmp.
int CompareNoCase(const char* a, const char* b);
