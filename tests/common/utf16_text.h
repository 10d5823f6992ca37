// Settings files as Windows editors save them.
#pragma once

#include <string>

// UTF-8 text as Notepad saves it as "Unicode": the UTF-16 little-endian byte
// order mark, then the text in UTF-16 little-endian.
std::string Utf16Le(const std::string& text);
