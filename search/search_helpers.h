// Small helpers shared by the searches and checks. Every path they give
// lives in a fixed 260-byte buffer and is either whole or refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vector>

#include "duruzuruz_ova.h"
#include "platform/platform.h"

using SearchPath = char[ZAZAVO_MAX_PATH];

bool IsPathSeparator(char c);

// Copies szFolder into folder, adding a separator when it does not end in
// one, so that names appended to it form paths inside that folder: '/', or
// on Windows the one the folder's path uses (JoinSeparatorForSystem). False
// for an empty folder or one that does not fit.
bool MakeSearchFolder(const char* szFolder, SearchPath& folder);

// The sub-folder szName of szFolder (which ends in a separator), ending in
// the separator szFolder uses. False when it does not fit.
bool MakeSubFolder(const char* szFolder, const char* szName, SearchPath& subFolder);

// The entries of a folder a search or check walks (platform::EnumerateFolder
// of szPattern), less those whose name the system could not give as it is:
// no path built from such a name reaches the entry. Each one left out is
// logged at level 1.
std::vector<platform::DirEntry> ListSearchFolder(const char* szPattern);

// Number of characters of path up to and including its last separator ('/'
// or '\'); 0 when it has none.
size_t FolderPartLength(const char* path);

// An alarm tree: the folder's text holds "PerAlarm" (case counts) or the folder
// holds an entry of that name.
bool IsAlarmTreeFolder(const char* szFolder);
