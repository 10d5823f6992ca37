/*
 * Builds the folder paths and listings that the searches share. MakeSearchFolder and MakeSubFolder
 * give folders that end in a separator, FolderPartLength measures a path's folder part, and
 * IsAlarmTreeFolder tells whether a folder is part of an alarm tree. Each builder answers false
 * when FormatPath refuses the result.
 */
#include "search/search_helpers.h"

#include <algorithm>
#include <cstring>

#include "log/logger.h"
#include "platform/platform.h"
#include "support/bounded_format.h"
#include "support/path_join.h"
#include "support/rec_file_name.h"

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

bool MakeSearchFolder(const char* szFolder, SearchPath& folder) {
    const size_t length = std::strlen(szFolder);
    if (length == 0) return false;
    // A folder that already ends in '/' or '\\' gets nothing added; any other gets the separator
    // that JoinSeparatorForSystem picks for it.
    const char separator[2] = {IsPathSeparator(szFolder[length - 1]) ? '\0' : JoinSeparatorForSystem(szFolder), '\0'};
    return FormatPath(folder, "%s%s", szFolder, separator);
}

bool MakeSubFolder(const char* szFolder, const char* szName, SearchPath& subFolder) {
    return FormatPath(subFolder, "%s%s%c", szFolder, szName, JoinSeparatorForSystem(szFolder));
}

std::vector<platform::DirEntry> ListSearchFolder(const char* szPattern) {
    std::vector<platform::DirEntry> entries = platform::EnumerateFolder(szPattern);
    // The stable partition keeps enumeration order, and each dropped entry is logged once.
    auto lost = std::stable_partition(entries.begin(), entries.end(),
                                      [](const platform::DirEntry& entry) { return !entry.nameLost; });
    for (auto it = lost; it != entries.end(); ++it) {
        CLogger::GetInstance()->WriteLog(1, "Search skipped %s in %s: its name holds characters outside the code page",
                                         it->name.c_str(), szPattern);
    }
    entries.erase(lost, entries.end());
    return entries;
}

// The length up to and including the last separator: "a/b\\c.flv" gives 4, and a name with no
// separator gives 0.
size_t FolderPartLength(const char* path) {
    size_t length = 0;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        if (IsPathSeparator(path[i])) length = i + 1;
    }
    return length;
}

// A folder counts when its path contains the alarm folder name or it holds an entry of that name.
bool IsAlarmTreeFolder(const char* szFolder) {
    if (std::strstr(szFolder, kAlarmFolderName) != nullptr) return true;
    SearchPath alarmPath;
    return FormatPath(alarmPath, "%s%s", szFolder, kAlarmFolderName) && platform::PathExists(alarmPath);
}
