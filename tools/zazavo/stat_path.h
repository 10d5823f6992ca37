// The path that zazavo asks the file system about when it tells a folder
// argument from a file or from nothing, before the library is asked.
#pragma once

#include <string>

// path without its trailing separators (a file named with one is still that
// file), except that a root keeps one: "/" stays "/", and where paths have
// drive letters (bDriveLetters) a drive ("E:", "E:\", "\\?\E:\") and a
// network share ("\\server\share", also after "\\?\UNC\") end in '\', since
// Windows finds no file system entry for them without it.
std::string StatPath(const std::string& path, bool bDriveLetters);
