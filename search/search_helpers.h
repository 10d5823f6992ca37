// Small helpers shared by the searches and checks. Every path they give
// lives in a fixed 260-byte buffer and is either whole or refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "duruzuruz_ova.h"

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

// Number of characters of path up to and including its last separator ('/'
// or '\'); 0 when it has none.
size_t FolderPartLength(const char* path);

// An alarm tree: the folder's text holds "PerAlarm" (case counts) or the folder
// holds an entry of that name.
bool IsAlarmTreeFolder(const char* szFolder);
