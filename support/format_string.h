// A small formatted string: Format replaces the text with printf output and
// answers the length bound it reserved (or -1 for a format it refuses),
// Replace swaps one character for another.
#pragma once

#include <string>

class CFormatString {
public:
    CFormatString();
    CFormatString(const CFormatString& other);
    CFormatString& operator=(const CFormatString& other);
    ~CFormatString() = default;

    int Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Replace(char from, char to);

    operator const char*() const { return m_pszText; }

private:
    const char* m_pszText;
    std::string m_strText;
};
