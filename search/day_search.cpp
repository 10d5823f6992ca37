// The day search: the YYYY-MM-DD folders directly below a root folder.
#include "search/day_search.h"

#include <cstring>

#include "platform/platform.h"
#include "search/day_folder_name.h"
#include "search/search_helpers.h"
#include "support/bounded_format.h"

namespace {

// Fills info for one enumerated entry; false when it is not a day folder or
// its path does not fit.
bool FillDayInfo(const char* szRoot, const platform::DirEntry& entry, RecDayInfo& info) {
    std::memset(&info, 0, sizeof(info));
    if (!entry.isDirectory) return false;
    if (ParseDayFolderName(entry.name.c_str(), &info.nYear, &info.nMonth, &info.nDay) == 0) return false;
    return MakeSubFolder(szRoot, entry.name.c_str(), info.szPath);
}

}  // namespace

int SearchDayFolders(const char* szFolder, void* pUser, SearchDayCallback pfnCallback) {
    // Without a callback there is no one to tell; a root without a trailing
    // separator is taken as the folder it names, not as a name prefix in its
    // parent, so that every reported path exists.
    SearchPath root;
    if (pfnCallback == nullptr || !MakeSearchFolder(szFolder, root)) return 0;
    SearchPath pattern;
    if (!FormatPath(pattern, "%s*-*-*", root)) return 0;
    for (const platform::DirEntry& entry : ListSearchFolder(pattern)) {
        RecDayInfo info;
        if (FillDayInfo(root, entry, info)) pfnCallback(&info, pUser);
    }
    return 0;
}
