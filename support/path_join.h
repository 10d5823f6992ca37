// How the library joins names to a folder a host gave: sub-folders, day
// folders, the folder check's pattern. On Windows a path that starts with
// "\\?\" (or "\\?\UNC\") goes to the file system as it is: '/' is no
// separator there, so names are joined with the separator the host's path
// uses, and that prefix's '?' is no wildcard and no stand-in for anything.
#pragma once

#include <cstddef>

// Length of a "\\?\" or "\\?\UNC\" prefix at the start of szPath ("UNC" in
// any case, the prefix's separators only '\', as Windows reads it); 0 without
// one.
size_t LongPathPrefixLength(const char* szPath);

// The separator to join names to szPath with. Where '\' is the system's
// separator: '\' after a long-path prefix, else the last separator szPath
// holds, '\' when it holds none. Elsewhere always '/'.
char JoinSeparator(const char* szPath, bool bBackslashSystem);

// JoinSeparator for the system the library runs on.
char JoinSeparatorForSystem(const char* szPath);
