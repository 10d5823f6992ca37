/*
 * Turns a command-line path into the form the file system is asked about. Trailing separators are
 * dropped, then, where drive letters apply, a bare drive or share root gets one backslash back.
 */
#include "zazavo/stat_path.h"

#include <cctype>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// "E:", after a long-path prefix or not.
bool IsDrive(const std::string& bare) {
    // Drops the four-character long-path prefix, so "\\?\E:" is checked as "E:".
    const std::string drive = StartsWith(bare, "\\\\?\\") ? bare.substr(4) : bare;
    return drive.size() == 2 && std::isalpha(static_cast<unsigned char>(drive[0])) != 0 && drive[1] == ':';
}

// "\\server\share" or "\\?\UNC\server\share": a server, then one more part.
bool IsShare(const std::string& bare) {
    std::string rest;
    if (StartsWith(bare, "\\\\?\\UNC\\")) {
        rest = bare.substr(8);
    } else if (bare.size() > 2 && IsSeparator(bare[0]) && IsSeparator(bare[1]) && bare[2] != '?') {
        rest = bare.substr(2);
    } else {
        return false;
    }
    size_t separators = 0;
    for (char c : rest) separators += IsSeparator(c) ? 1 : 0;
    // A share has exactly one inner separator: "server\share" passes, while "server" and
    // "server\share\dir" do not.
    return separators == 1 && !IsSeparator(rest.front()) && !IsSeparator(rest.back());
}

}  // namespace

std::string StatPath(const std::string& path, bool bDriveLetters) {
    std::string bare = path;
    while (bare.size() > 1 && IsSeparator(bare.back())) bare.pop_back();
    if (bDriveLetters && (IsDrive(bare) || IsShare(bare))) bare += '\\';
    return bare;
}
