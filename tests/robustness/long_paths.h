// Folders and files whose full paths have an exact number of characters, for
// the tests at the 260-character limit of the records' path fields.
#pragma once

#include <cstddef>
#include <string>

#include "common/temp_dir.h"

// Creates a folder below dir.path() + tag whose full path, ending in '/', has
// exactly length characters, and answers that path. Components stay below
// the file system's name limit, so any length up to a few thousand works.
std::string MakeFolderOfLength(const TempDir& dir, const std::string& tag, size_t length);

// Bytes that are no recording, but enough of them (above 64 KiB) that the
// file search counts the file as playable when it reads no file information.
const std::string& PlayableSizedJunk();

// Writes a file named name whose full path has exactly length characters.
std::string MakeFileOfLength(const TempDir& dir, const std::string& tag, size_t length, const std::string& name,
                             const std::string& contents = PlayableSizedJunk());

// True when the field holds a NUL, i.e. the text ends inside it.
template <size_t N>
bool EndsInside(const char (&field)[N]) {
    for (char c : field) {
        if (c == '\0') return true;
    }
    return false;
}
