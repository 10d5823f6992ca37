// Small helpers shared by the searches and checks. Every path they give
// lives in a fixed 260-byte buffer and is either whole or refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "duruzuruz_ova.h"

using SearchPath = char[ZAZAVO_MAX_PATH];

bool IsPathSeparator(char c);

// Copies szFolder into folder, adding '/' when it does not end in a separator,
// so that names appended to it form paths inside that folder. False for an
// empty folder or one that does not fit.
bool MakeSearchFolder(const char* szFolder, SearchPath& folder);

// Number of characters of path up to and including its last separator ('/'
// or '\'); 0 when it has none.
size_t FolderPartLength(const char* path);

// An alarm tree: the folder's text holds "PerAlarm" (case counts) or the folder
// holds an entry of that name.
bool IsAlarmTreeFolder(const char* szFolder);
